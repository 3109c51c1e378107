/*
 * Tracks running work by name so that a cancel can reach it. Begin lists the work with its stop
 * source and the returned Running takes it off the list when destroyed; Cancel stops the matching
 * entries or keeps the name for a later Begin.
 */
#include "service/cancellations.hpp"

#include <algorithm>

namespace orvik {
namespace {

// Names are new for each piece of work, so one that already ended is never met again; the last
// few cancels are kept.
constexpr size_t kCancelsKept = 16;

}  // namespace

Cancellations::Running::Running(Cancellations& owner, std::list<std::pair<Id, StopSource>>::iterator it,
                                const StopToken& quitting)
    : owner_(owner),
      it_(it),
      stop_(it->second),
      quitting_(quitting, [stop = stop_]() mutable { stop.RequestStop(); }) {}

Cancellations::Running::~Running() {
  std::lock_guard lock(owner_.mu_);
  // Other work may have begun or ended since, but a list iterator stays valid until its own
  // element is erased.
  owner_.running_.erase(it_);
}

Cancellations::Running Cancellations::Begin(const Id& id, const StopToken& quitting) {
  std::list<std::pair<Id, StopSource>>::iterator it;
  {
    std::lock_guard lock(mu_);
    it = running_.emplace(running_.end(), id, StopSource{});
    if (auto ahead = id ? std::ranges::find(ahead_, *id) : ahead_.end(); ahead != ahead_.end()) {
      ahead_.erase(ahead);
      it->second.RequestStop();
    }
  }
  return Running(*this, it, quitting);
}

bool Cancellations::Running::Commit(const std::function<void()>& commit) const {
  // `commit` runs under this lock, so it must not call Begin or Cancel on the same owner: that
  // would deadlock.
  std::lock_guard lock(owner_.mu_);
  if (stop_.StopRequested()) return false;
  commit();
  return true;
}

void Cancellations::Cancel(const Id& id) {
  std::lock_guard lock(mu_);
  bool named = false;
  for (auto& [name, stop] : running_) {
    if (name != id) continue;
    stop.RequestStop();
    named = true;
  }
  if (named || !id) return;
  ahead_.push_back(*id);
  // A 17th waiting name pushes out the oldest, whose work would then run uncancelled.
  if (ahead_.size() > kCancelsKept) ahead_.pop_front();
}

}  // namespace orvik
