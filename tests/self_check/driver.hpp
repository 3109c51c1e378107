#pragma once
// The self-check's run: the program's parts driven through the shell's own entry points (and the
// native side's probe, shell/probe.hpp), one fact after another, each a line of the report; last a
// quit with a call in flight, whose line comes once the program has ended. The run is a task on the
// program's own workers, so that the program outlives it whatever ends the program.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop.hpp"
#include "tests/self_check/page_link.hpp"
#include "tests/self_check/report.hpp"

namespace orvik::check {

struct CheckOptions {
  std::string Cloud, Key;  // the test cloud's address and a key it accepts
  std::string CaFile;      // the cloud's CA, trusted through SSL_CERT_FILE; empty: the system decides
  std::string Home;        // the program's home folder
  std::string Screenshot;  // where a picture of the screen goes once the panel shows; empty: none
  Clock::time_point Launched;
  std::chrono::milliseconds QuitBound;  // how long the program may take to quit
  int PanelOffset = 0;                  // the panel's gap under the icon, as the program sets it
};

class Driver {
 public:
  Driver(CheckOptions options, Report& report, PageLink& page);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // The run begins on a worker (DesktopSettings::Made: the UI thread, before the loop).
  void Start(const DesktopParts& parts);
  // The program has ended with `status`: the quit's line.
  void Ended(int status);

 private:
  void run();
  void watch();
  void at(const char* step) { step_ = step; }

  // Facts, in the order they are checked.
  void startUp();
  void presence();
  void screenshot();
  void pageCall();
  void signIn();
  void bigRecord();
  void menuOpen();
  void hiding();
  void folderDialog();
  void autoreleasePool();
  void systemLog();
  void proxies();
  void join();
  void quitInFlight();

  // `check` until it holds, `limit` passes or the program quits; whether it held. On the UI thread,
  // the second.
  bool await(const std::function<bool()>& check, std::chrono::milliseconds limit);
  bool awaitOnUi(const std::function<bool()>& check, std::chrono::milliseconds limit);
  StopToken stopping() const;
  bool showAtIcon();  // shown, with the keyboard
  bool hidden();

  const CheckOptions options_;
  Report& report_;
  PageLink& page_;
  std::optional<DesktopParts> parts_;
  std::thread watchdog_;
  std::atomic<const char*> step_{"start"};
  std::optional<Clock::time_point> quitAt_;      // written by the run's thread before it ends
  std::future<Result<std::string>> openDialog_;  // a folder dialog Cancel did not end
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

}  // namespace orvik::check
