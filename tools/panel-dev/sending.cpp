/*
 * Writes parts to a socket under a deadline and, on top of that, sends a result as HTTP chunks.
 * ChunkedResult::Send gathers pieces until a chunk is large enough, the private send puts the
 * response head before the first one, and End closes the body. A failed write sets broken_, after
 * which nothing more is written.
 */
#include "tools/panel-dev/sending.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/socket.hpp"
#include "tools/panel-dev/answer.hpp"

namespace orvik::tools {
namespace {

constexpr std::string_view kLastChunk = "0\r\n\r\n";

std::string chunkSize(size_t n) { return fmt::format("{:x}\r\n", n); }

}  // namespace

bool SendAll(int fd, std::initializer_list<std::string_view> parts, Clock::time_point deadline) {
  std::vector<iovec> io;
  io.reserve(parts.size());
  for (std::string_view p : parts)
    if (!p.empty()) io.push_back({const_cast<char*>(p.data()), p.size()});
  iovec* at = io.data();
  size_t count = io.size();
  while (count > 0) {
    msghdr message{};
    message.msg_iov = at;
    message.msg_iovlen = count;
    const ssize_t n = ::sendmsg(fd, &message, kNoSigPipe | MSG_DONTWAIT);
    if (n > 0) {
      // Steps over what the socket took. With parts of 10 and 20 bytes and 15 sent, the first is
      // used up and the second goes on from its offset 5.
      for (auto sent = static_cast<size_t>(n); sent > 0;) {
        const size_t here = std::min(sent, at->iov_len);
        at->iov_base = static_cast<char*>(at->iov_base) + here;
        at->iov_len -= here;
        sent -= here;
        if (at->iov_len == 0) ++at, --count;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // Worked out anew on each pass, so partial progress never extends the deadline. Less than a
    // millisecond rounds down to 0 and counts as past.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) == 0) return false;
  }
  return true;
}

bool ChunkedResult::send(std::initializer_list<std::string_view> parts) {
  if (broken_) return false;
  const auto began = Clock::now();
  if (started_) {
    broken_ = !SendAll(fd_, parts, began + left_);
  } else {
    started_ = true;
    const std::string head = ResponseHead(200, "application/json", std::nullopt, keepAlive_);
    broken_ = !SendAll(fd_, {head}, began + left_) || !SendAll(fd_, parts, began + left_);
  }
  // Only time spent in here is charged; the gaps between calls are free.
  left_ -= Clock::now() - began;
  return !broken_;
}

Result<void> ChunkedResult::Send(std::string_view piece) {
  // Chosen before send sets started_, and counted in the first chunk's size.
  const std::string_view opening = started_ ? "" : page::kResultHead;
  bool sent = !broken_;
  // A large piece skips the buffer only when nothing is held, or it would overtake earlier pieces.
  if (held_.empty() && piece.size() >= kChunk) {  // big enough alone: no copy
    sent = send({chunkSize(opening.size() + piece.size()), opening, piece, "\r\n"});
  } else {
    if (held_.empty()) held_.reserve(kChunk + piece.size());
    held_.append(piece);
    if (held_.size() >= kChunk) {
      sent = send({chunkSize(opening.size() + held_.size()), opening, held_, "\r\n"});
      held_.clear();
    }
  }
  if (!sent) return std::unexpected(Error{.Kind = ErrorKind::Cancelled, .Text = "页面没有及时取走结果"});
  return {};
}

bool ChunkedResult::End(const page::Reply& reply) {
  if (!reply) {
    const std::string error = "\n" + page::ErrorReply(reply.error());
    return send({chunkSize(error.size()), error, "\r\n", kLastChunk}) && keepAlive_;
  }
  // Goes without the opening, which the first chunk carried: hence only once Started.
  return send({chunkSize(held_.size() + page::kResultTail.size()), held_, page::kResultTail, "\r\n", kLastChunk}) &&
         keepAlive_;
}

}  // namespace orvik::tools
