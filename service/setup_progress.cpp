/*
 * Thins out progress reports: one is sent at once or waits in a single slot, where a newer one
 * replaces it.
 */
#include "service/setup_progress.hpp"

#include <utility>

#include "page/page_json.hpp"

namespace orvik {

void ProgressEvents::Report(const Progress& p, Clock::time_point now) {
  Held h{std::string(p.Phase), p.Done, p.Total};
  if (h.phase != phase_) {
    // Before phase_ changes, so the old phase's held report goes out ahead of the new phase's
    // first.
    Finish();
    phase_ = h.phase;
    return sendNow(h, now);
  }
  if (now - sent_ >= gap_ || (h.total > 0 && h.done == h.total)) return sendNow(h, now);
  held_ = std::move(h);
}

void ProgressEvents::Finish() {
  if (auto h = std::exchange(held_, std::nullopt)) sendNow(*h, sent_);
}

void ProgressEvents::sendNow(const Held& h, Clock::time_point now) {
  held_.reset();
  sent_ = now;
  send_(page::Dump({{"phase", h.phase}, {"done", h.done}, {"total", h.total}}));
}

}  // namespace orvik
