/*
 * Limits how often progress is sent, keeping only the newest report that came too soon, and writes
 * the JSON by format string.
 */
#include "setup_progress.hpp"

#include <fmt/format.h>

#include <utility>

namespace orvik {

void ProgressEvents::Report(const Progress& p, Clock::time_point now) {
  Held h{std::string(p.Phase), p.Done, p.Total};
  if (h.phase != phase_) {
    Finish();
    phase_ = h.phase;
    return sendNow(h, now);
  }
  // With a 100 ms gap, after a send at 0, reports at 40 and 80 are held in turn; one at 100 is
  // sent and the held one dropped.
  if (now - sent_ >= gap_ || (h.total > 0 && h.done == h.total)) return sendNow(h, now);
  held_ = std::move(h);
}

void ProgressEvents::Finish() {
  if (auto h = std::exchange(held_, std::nullopt)) sendNow(*h, sent_);
}

void ProgressEvents::sendNow(const Held& h, Clock::time_point now) {
  held_.reset();
  sent_ = now;
  // The phase is one of ours: plain ASCII, nothing to escape.
  send_(fmt::format(R"({{"phase":"{}","done":{},"total":{}}})", h.phase, h.done, h.total));
}

}  // namespace orvik
