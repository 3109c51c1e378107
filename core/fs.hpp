#pragma once
// File-system steps in the platform's own words (errors read "open /path: Permission denied").
#include <string>
#include <string_view>
#include <sys/types.h>

#include "error.hpp"

namespace orvik::fs {

Result<std::string> readFile(const std::string& path);
// Creates `path` and its missing parents with `mode`; an existing folder is fine.
Result<void> makeDirs(const std::string& path, mode_t mode);

}  // namespace orvik::fs
