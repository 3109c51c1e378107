#pragma once
// Running a child process directly (no shell): working folder, environment, standard input, and
// standard output and error captured together in the order written.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/stop.hpp"

namespace orvik {

struct Command {
  std::string Path;               // the executable itself; no PATH search
  std::vector<std::string> Args;  // after argv[0]
  std::string Dir;                // working folder; empty: ours
  std::vector<std::string> Env;   // "NAME=value"
  std::string_view Input;         // then end of input
  // Once requested, the process (and what it started in its process group) is ended: SIGTERM,
  // then SIGKILL after a short grace.
  StopToken Stop;
  std::function<void()> OnStart;  // right after the process started
  size_t OutputCap = SIZE_MAX;    // bytes of output kept; the rest is counted, not kept
};

struct Finished {
  std::string Output;    // at most OutputCap bytes
  uint64_t Dropped = 0;  // bytes of output past the cap
  int Status = 0;        // wait status as waitpid reports it
  bool Stopped = false;  // ended because a stop was requested; Output holds what came before

  bool Succeeded() const;
  std::string Describe() const;  // "exit status 1", "signal: Killed"
};

// Fails only when the process cannot be started (then in the platform's words), or with
// CancelledError() when the stop came before it started.
Result<Finished> run(const Command& cmd);

// This process's environment.
std::vector<std::string> currentEnvironment();
// This process's environment, with `name` dropped and "name=value" appended as the last entry.
std::vector<std::string> environmentWith(std::string_view name, std::string_view value);

}  // namespace orvik
