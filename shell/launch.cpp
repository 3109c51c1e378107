#include "shell/launch.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#ifdef __APPLE__
#include <sys/sysctl.h>
#include <sys/time.h>
#else
#include <fstream>
#include <sstream>
#include <string>
#endif

namespace orvik::shell {

using namespace std::chrono;

#ifdef __APPLE__

// The kernel's record of this process holds its start on the wall clock.
milliseconds SinceLaunch() {
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, getpid()};
  kinfo_proc info{};
  size_t size = sizeof info;
  timeval now{};
  if (sysctl(name, 4, &info, &size, nullptr, 0) != 0 || gettimeofday(&now, nullptr) != 0) return {};
  const timeval& start = info.kp_proc.p_starttime;
  return std::max(milliseconds(0), duration_cast<milliseconds>(seconds(now.tv_sec - start.tv_sec) +
                                                               microseconds(now.tv_usec - start.tv_usec)));
}

#else

// /proc/self/stat's 22nd field is the start in clock ticks after boot; CLOCK_BOOTTIME counts from boot.
milliseconds SinceLaunch() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The name (field 2) is in parentheses and may hold spaces: count from after its closing one.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 2));  // from field 3 on
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (!rest || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return {};
  const auto start = milliseconds(std::stoull(field) * 1000 / ticks);
  const auto up = duration_cast<milliseconds>(seconds(now.tv_sec) + nanoseconds(now.tv_nsec));
  return std::max(milliseconds(0), up - start);
}

#endif

}  // namespace orvik::shell
