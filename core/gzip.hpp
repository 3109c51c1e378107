#pragma once
// gzip decompression (zlib), one or more members, fed in pieces as they arrive.
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/sink.hpp"
#include "core/stop.hpp"

namespace orvik {

class GzipStream {
 public:
  explicit GzipStream(size_t cap);  // at most `cap` bytes of output
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Inflates the next piece of input; `out` sees each piece of output (at most 256 KiB), and an
  // error from it ends the push with that error. Fails on a stream that is not gzip (the error's
  // text says what is wrong), with CancelledError() once `stop` is requested, and once the output
  // would pass the cap (then OverCap() is true).
  Result<void> Push(std::string_view in, const Sink& out, StopToken stop = {});
  // The input has ended: fails unless it ended right after a whole member.
  Result<void> Finish() const;
  bool OverCap() const { return overCap_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t cap_, produced_ = 0;
  bool overCap_ = false;
};

}  // namespace orvik
