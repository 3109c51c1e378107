#pragma once
// Work the page can cancel by the name it gave it. The page's call and its cancel run side by side,
// so the cancel may come first: it is kept for a while, and the work stops as it begins. Quitting
// stops every piece of work as well.
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/stop.hpp"

namespace orvik {

class Cancellations {
 public:
  using Id = std::optional<std::string>;

  // The stop of one piece of work, for as long as it runs.
  class Running {
   public:
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    // Requested by a cancel of its name (or of no name, when it has none) or by quitting.
    StopToken Stop() const { return stop_.Token(); }
    bool Cancelled() const { return stop_.StopRequested(); }
    // Runs `commit` unless the work is cancelled by then. A cancel and `commit` exclude each other:
    // the cancel comes either before (and `commit` does not run) or after `commit` has run. False
    // when cancelled.
    bool Commit(const std::function<void()>& commit) const;

   private:
    friend class Cancellations;
    Running(Cancellations& owner, std::list<std::pair<Id, StopSource>>::iterator it, const StopToken& quitting);
    Cancellations& owner_;
    std::list<std::pair<Id, StopSource>>::iterator it_;
    StopSource stop_;
    StopCallback quitting_;
  };

  // `id` is new for each piece of work, or none.
  Running Begin(const Id& id, const StopToken& quitting);
  // Stops the work named `id` (and remembers the name if it has not begun); without a name, the
  // work running without one (remembered for nothing: those are told apart by nothing).
  void Cancel(const Id& id);

 private:
  std::mutex mu_;                                 // guards the two lists, and a cancel against a commit
  std::list<std::pair<Id, StopSource>> running_;  // by name
  std::deque<std::string> ahead_;                 // cancels that came before their work
};

}  // namespace orvik
