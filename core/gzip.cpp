#include "gzip.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "handle.hpp"

namespace orvik {
namespace {

// The last member's trailer holds its size modulo 2^32: a first guess at the output, never a promise.
size_t sizeHint(std::string_view in, size_t cap) {
  uint32_t isize = 0;
  if (in.size() >= 18) std::memcpy(&isize, in.data() + in.size() - 4, 4);  // little-endian, as gzip stores it
  size_t hint = isize > in.size() ? isize : in.size() * 4;
  return std::clamp<size_t>(hint, 1, cap);
}

void growUninitialized(std::string& s, size_t n) {
  s.resize_and_overwrite(n, [](char*, size_t len) { return len; });
}

}  // namespace

Result<Inflated> gunzip(std::string_view in, size_t cap) {
  if (in.empty()) return std::unexpected(Fail("数据是空的"));
  Handle<libdeflate_decompressor, libdeflate_free_decompressor> d(libdeflate_alloc_decompressor());
  if (!d) return std::unexpected(Fail("内存不足"));

  std::string out;
  growUninitialized(out, sizeHint(in, cap));
  size_t inPos = 0, outPos = 0;
  while (inPos < in.size()) {
    size_t used = 0, produced = 0;
    auto r = libdeflate_gzip_decompress_ex(d.get(), in.data() + inPos, in.size() - inPos, out.data() + outPos,
                                           out.size() - outPos, &used, &produced);
    if (r == LIBDEFLATE_SUCCESS) {
      inPos += used;
      outPos += produced;
      continue;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return std::unexpected(Fail("不是完整有效的 gzip 数据"));
    if (out.size() == cap) return Inflated{.OverCap = true};
    growUninitialized(out, std::min(cap, std::max(out.size() * 2, outPos + (in.size() - inPos) * 4)));
  }
  out.resize(outPos);
  return Inflated{.Bytes = std::move(out)};
}

}  // namespace orvik
