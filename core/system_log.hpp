#pragma once
// The system's log, for the few lines the program writes to standard error: an app started from
// Finder has no standard error anyone reads, while Console and `log show` read the system's log.
#include <string_view>

namespace orvik {

#ifdef __APPLE__
// On a Mac, the unified log (os_log), as an error of this process, its text public.
void SystemLog(std::string_view line);
#else
// A Linux desktop reads a program's standard error: nothing more to do.
inline void SystemLog(std::string_view) {}
#endif

}  // namespace orvik
