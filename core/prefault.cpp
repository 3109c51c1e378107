#include "core/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace orvik {

void prefault([[maybe_unused]] char* from, [[maybe_unused]] size_t length) {
#ifdef MADV_POPULATE_WRITE
  // Whole pages around the range: the first and the last belong to the buffer's own mapping.
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + length + page - 1) & ~(page - 1);
  if (length > 0) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);  // a hint
#endif
}

}  // namespace orvik
