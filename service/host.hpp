#pragma once
// What the panel service asks of the desktop it runs in, handed to it when it is made. An operation
// left empty is not available (no desktop: tests, the development server).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/stop.hpp"

namespace orvik {

struct Host {
  // A folder chosen by the member: folders only, new folders allowed, aliases not resolved, single
  // choice, modal to the panel, titled `title` and opening in `start`; "" when cancelled. Waits for
  // the answer.
  std::function<Result<std::string>(const std::string& title, const std::string& start)> ChooseFolder;
  // The folder in the system's file manager; waits for the opener to finish.
  std::function<Result<void>(const std::string& path)> OpenFolder;
  // Begins quitting; returns at once.
  std::function<void()> Quit;
  // Whether the desktop runs (launched and not quitting).
  std::function<bool()> Running;
  // Work the member asked for runs while the returned hold lives: the system does not slow the
  // program down or let the machine idle into sleep meanwhile.
  std::function<std::shared_ptr<void>(const std::string& reason)> HoldActivity;
  // Requested when the desktop begins to quit: long work ends early and safely.
  StopToken Stopping;
  // One named event, with its JSON data, to the page (fire and forget); from any thread.
  std::function<void(std::string_view name, std::string_view json)> Emit;
};

}  // namespace orvik
