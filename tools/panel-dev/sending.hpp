#pragma once
// Sending on a connection within a deadline: whole answers, and a call's result chunked as its
// pieces are made. A peer that reads slowly or not at all holds neither the thread nor the reply
// past the deadline (a send timeout would start again with every few bytes).
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "page/bridge.hpp"

namespace orvik::tools {

using Clock = std::chrono::steady_clock;

// All of `parts`, in order and in as few calls as the socket takes, before `deadline`; or false.
bool SendAll(int fd, std::initializer_list<std::string_view> parts, Clock::time_point deadline);

// A call's result sent while it is being made, in chunks of at least kChunk bytes (a piece as the
// cloud's transfer gives it is often one TLS record, 16 KiB: a send for each would cost more than
// the copy). At the first chunk the head and {"result":. At the end the framing's close; or, for a
// fault found after chunks went, the error as {"error": "text"} on a line of its own, which leaves
// the whole no JSON (its opening is never closed) and the page's runtime reads as the call's error.
// A result that ends before its first chunk is full goes whole. The page has `limit` in all to take
// the chunks as they are ready: time spent waiting on the cloud does not count, a slow reader's does.
class ChunkedResult {
 public:
  static constexpr size_t kChunk = 64u << 10;

  ChunkedResult(int fd, bool keepAlive, std::chrono::milliseconds limit)
      : fd_(fd), keepAlive_(keepAlive), left_(limit) {}
  // The next piece of the result (a Sink): fails once the page is gone, or did not take the chunks
  // in time.
  Result<void> Send(std::string_view piece);
  bool Started() const { return started_; }
  // Before any chunk went: all the pieces, for the result to go whole.
  std::string TakeHeld() { return std::move(held_); }
  // The call's end, once Started: true when all of it went and the connection goes on.
  bool End(const page::Reply& reply);

 private:
  // `parts` after the head, if it has not gone yet; false once the page has failed to take them.
  bool send(std::initializer_list<std::string_view> parts);

  int fd_;
  bool keepAlive_;
  Clock::duration left_;  // of the page's time to take the chunks
  bool started_ = false, broken_ = false;
  std::string held_;  // pieces not sent yet
};

}  // namespace orvik::tools
