#include <os/log.h>

#include <string>

#include "core/system_log.hpp"

namespace orvik {

// %{public}: a dynamic string is otherwise shown as <private> to everyone but a debugger. No line
// written here carries a secret.
void SystemLog(std::string_view line) {
  const std::string text(line);
  os_log_error(OS_LOG_DEFAULT, "%{public}s", text.c_str());
}

}  // namespace orvik
