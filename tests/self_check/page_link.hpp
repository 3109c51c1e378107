#pragma once
// The self-check's side of its script in the panel page (page.js): the calls it asks the page to
// make, through the page's own runtime and so through the web view's message handler, and what the
// page answers; and the moments the start reached, told by the shell and by the page.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/stop.hpp"
#include "page/bridge.hpp"
#include "shell/window.hpp"

namespace orvik::check {

using Clock = std::chrono::steady_clock;

// What one call came to, as the page saw it.
struct PageAnswer {
  bool Ok = false;
  nlohmann::json Result;  // the method's result; a large one as {"bytes": N}, its JSON text's length
  std::string Error;
  double Ms = 0;  // from the call to its answer, on the page's clock
};

class PageLink {
 public:
  // The methods the script calls: orvik.Check.Mark(text[, at]), where `at` is a moment on the page's
  // clock, and orvik.Check.Done(answer), the answer as JSON text.
  void Bind(page::Bridge& bridge);

  // A moment the start reached; the first of each name counts.
  void Mark(const std::string& what, Clock::time_point at = Clock::now());
  // The moment, if it comes within `limit` and before `stop`.
  std::optional<Clock::time_point> AwaitMark(const std::string& what, std::chrono::milliseconds limit,
                                             const StopToken& stop = {});

  // The page asked to call `method` with `args`; its answer, if it came within `limit` and before
  // `stop`.
  std::optional<PageAnswer> Call(shell::Window& panel, const std::string& method, nlohmann::json args,
                                 std::chrono::milliseconds limit, const StopToken& stop);
  // The same, not waited for: the name of the mark the page sets as it makes the call.
  std::string Start(shell::Window& panel, const std::string& method, nlohmann::json args);

 private:
  int send(shell::Window& panel, const std::string& method, nlohmann::json args);
  template <class Ready>
  bool await(Ready ready, std::chrono::milliseconds limit, const StopToken& stop, std::unique_lock<std::mutex>& lock);

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Clock::time_point> marks_;
  std::map<int, PageAnswer> answers_;
  int lastCall_ = 0;
};

}  // namespace orvik::check
