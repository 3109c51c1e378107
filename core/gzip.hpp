#pragma once
// gzip decompression of a whole buffer (libdeflate), one or more members.
#include <string>
#include <string_view>

#include "error.hpp"

namespace orvik {

struct Inflated {
  std::string Bytes;
  bool OverCap = false;  // the output would pass the cap: nothing past it was produced, Bytes is empty
};

// The error's text describes what is wrong with the stream.
Result<Inflated> gunzip(std::string_view in, size_t cap);

}  // namespace orvik
