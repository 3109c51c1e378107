#pragma once
// Owning wrapper for C library handles: Handle<CURL, curl_easy_cleanup>.
#include <memory>

namespace orvik {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

template <class T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace orvik
