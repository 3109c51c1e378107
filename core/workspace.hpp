#pragma once
// Binding a working folder to the member's place with `orvik join`, and ~/.local/bin on PATH.
#include <optional>
#include <string>
#include <string_view>

#include "core/control.hpp"
#include "core/error.hpp"
#include "core/session.hpp"

namespace orvik {

struct JoinOutcome {
  std::string Log;           // the tool's output, key masked
  std::optional<Error> Err;  // set when the folder could not be made or the tool failed
};

// Runs `tool join` in `workdir` (made if missing) with the key on standard input. Reports "join"
// once the tool has started; a stop ends the tool and gives CancelledError().
JoinOutcome InitWorkspace(const Session& session, const std::string& tool, const std::string& workdir,
                          const Control& control = {});

// Appends the PATH block to home/.zprofile unless it already mentions .local/bin; true if appended.
// Takes the install lock on ~/.local/bin (making the folder) for it; a stop ends the wait for it.
Result<bool> EnsurePath(std::string_view home, StopToken stop = {});

}  // namespace orvik
