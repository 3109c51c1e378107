#include "tests/self_check/driver.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "core/http.hpp"
#include "core/process.hpp"
#include "core/platform.hpp"
#include "core/proxy.hpp"
#include "core/system_log.hpp"
#include "shell/probe.hpp"
#include "shell/shell.hpp"
#include "tests/support/raw_server.hpp"

namespace orvik::check {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Past this the run is stuck: the watchdog reports where, and ends the process.
constexpr std::chrono::seconds kRunLimit{300};
constexpr bool kMac = BuildTarget().OS == "darwin";

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

Clock::time_point fromTicks(Clock::rep ticks) { return Clock::time_point(Clock::duration(ticks)); }

// The program's peak resident memory so far, in MiB: getrusage counts bytes on a Mac, KiB on Linux.
double peakMiB() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_maxrss) / (kMac ? 1048576.0 : 1024.0);
}

std::string describe(const http::SystemProxy& p) {
  using enum http::SystemProxy::Kind;
  if (p.Type == Direct) return "DIRECT";
  return fmt::format("{} {}:{}",
                     p.Type == Http    ? "PROXY"
                     : p.Type == Https ? "HTTPS"
                     : p.Type == Socks ? "SOCKS"
                                       : "?",
                     p.Host, p.Port);
}

std::string describe(const http::AutoConfigAnswer& a) {
  if (!a.Failure.empty()) return a.Failure;
  std::string out;
  for (const auto& p : a.Proxies) out += (out.empty() ? "" : "; ") + describe(p);
  return out.empty() ? "(no answer)" : out;
}

// The descriptors a `fds: 0 1 2 3` line of the tool's output names.
std::optional<std::set<int>> listedDescriptors(const std::string& log) {
  const size_t at = log.find("fds: ");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream line(log.substr(at + 5, log.find('\n', at) - at - 5));
  std::set<int> fds;
  for (int fd; line >> fd;) fds.insert(fd);
  return fds;
}

}  // namespace

Driver::Driver(CheckOptions options, Report& report, PageLink& page)
    : options_(std::move(options)), report_(report), page_(page) {}

Driver::~Driver() {
  {
    std::lock_guard lock(mu_);
    done_ = true;
  }
  cv_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

void Driver::Start(const DesktopParts& parts) {
  parts_.emplace(parts);
  parts.Desktop.RunOnWorker([this] { run(); });
  watchdog_ = std::thread([this] { watch(); });
}

// A run that is stuck says where, and ends the process: nothing else would.
void Driver::watch() {
  std::unique_lock lock(mu_);
  if (cv_.wait_for(lock, kRunLimit, [this] { return done_; })) return;
  report_.Fact(fmt::format("the self-check ends within {} s", kRunLimit.count()), false,
               fmt::format("stuck at: {}", step_.load()));
  report_.Close();
  std::_Exit(1);
}

void Driver::run() {
  for (auto fact : {&Driver::startUp, &Driver::presence, &Driver::pageCall, &Driver::signIn, &Driver::bigRecord,
                    &Driver::menuOpen, &Driver::hiding, &Driver::folderDialog, &Driver::autoreleasePool,
                    &Driver::systemLog, &Driver::proxies, &Driver::join}) {
    (this->*fact)();
    if (stopping().StopRequested()) return;  // quit from elsewhere: the quit's line says so
  }
  quitInFlight();
}

StopToken Driver::stopping() const { return parts_->Desktop.Stopping(); }

bool Driver::await(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  const StopToken stop = stopping();
  for (const auto until = Clock::now() + limit;; std::this_thread::sleep_for(20ms)) {
    if (check()) return true;
    if (Clock::now() >= until || stop.StopRequested()) return false;
  }
}

bool Driver::awaitOnUi(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  return await(
      [&] {
        bool holds = false;
        parts_->Desktop.RunOnUi([&] { holds = check(); });
        return holds;
      },
      limit);
}

bool Driver::showAtIcon() {
  parts_->Tray.ShowAttached();
  shell::Window& panel = parts_->Panel;
  return awaitOnUi([&] { return panel.Visible() && shell::probe::HasKeyboard(panel.Native()); }, 10s);
}

bool Driver::hidden() {
  shell::Window& panel = parts_->Panel;
  return awaitOnUi([&] { return !panel.Visible() && !shell::probe::FrameOf(panel.Native()); }, 5s);
}

// Each step of the start as ms after launch, as the shell and the page tell them; the panel showed
// with its first view drawn, as the page said so itself.
void Driver::startUp() {
  at("start-up");
  const bool shown = page_.AwaitMark("panel shown", 60s, stopping()).has_value();
  page_.AwaitMark("script ready", 30s, stopping());
  const std::pair<const char*, const char*> steps[] = {{"libraries", "main"},
                                                       {"toolkit", "toolkit up"},
                                                       {"web context", "web context made"},
                                                       {"web process", "web process up"},
                                                       {"first view", "first view ready"},
                                                       {"panel shown", "panel shown"}};
  std::string seen;
  bool all = true;
  for (auto [name, mark] : steps) {
    auto when = page_.AwaitMark(mark, 0ms);
    all = all && when;
    seen += fmt::format("{}{} {}", seen.empty() ? "" : ", ", name,
                        when ? fmt::format("{:.0f} ms", msBetween(options_.Launched, *when)) : std::string("none"));
  }
  const auto view = page_.AwaitMark("first view ready", 0ms), panel = page_.AwaitMark("panel shown", 0ms);
  report_.Fact("start-up, the panel shown with its first view drawn", shown && all && view && panel && *view <= *panel,
               seen + " after launch");
}

void Driver::presence() {
  at("the status item and the panel");
  shell::Window& panel = parts_->Panel;
  shell::TrayItem& tray = parts_->Tray;
  shell::probe::Fact dock, item;
  std::optional<shell::IconPlace> icon;
  std::optional<shell::Rect> frame;
  parts_->Desktop.RunOnUi([&] {
    dock = shell::probe::NoDockIcon(panel.Native());
    item = shell::probe::StatusItem(tray.Native());
    icon = shell::probe::IconAt(tray.Native());
    frame = shell::probe::FrameOf(panel.Native());
  });
  report_.Fact(dock.What, dock.Holds, dock.Seen);
  report_.Fact(item.What, item.Holds, item.Seen);

  const char* what = "the panel under the icon, clear of it";
  if (!icon || !frame) {
    report_.Fact(what, false, !frame ? "the panel is not shown" : "the icon has no place on screen");
    return;
  }
  const shell::WindowSettings& s = panel.Settings();
  const shell::Point want = shell::PlacePanel(*icon, options_.PanelOffset, s.Width, s.Height);
  // A window manager may take a moment to report where it put the window.
  awaitOnUi(
      [&] {
        frame = shell::probe::FrameOf(panel.Native());
        return frame && frame->X == want.X && frame->Y == want.Y;
      },
      3s);
  if (!frame) return report_.Fact(what, false, "the panel went away");
  const int below = frame->Y - (icon->Icon.Y + icon->Icon.Height);
  // On a worker: a host that asks someone before it lets a picture be taken holds up no fact, and the
  // quit ends the tool.
  if (!options_.Screenshot.empty()) parts_->Desktop.RunOnWorker([this] { screenshot(); });
  report_.Fact(
      what,
      frame->X == want.X && frame->Y == want.Y && frame->Width == s.Width && frame->Height == s.Height &&
          below >= options_.PanelOffset * icon->Scale,
      fmt::format("panel {}×{} at ({}, {}), {} below the icon {}×{} at ({}, {}); work area from y {}, scale {}",
                  frame->Width, frame->Height, frame->X, frame->Y, below, icon->Icon.Width, icon->Icon.Height,
                  icon->Icon.X, icon->Icon.Y, icon->WorkArea.Y, icon->Scale));
}

// With the system's own tool; a host that allows none (no permission to record the screen) gets none.
void Driver::screenshot() {
  Command take{
      .Path = kMac ? "/usr/sbin/screencapture" : "/usr/bin/import", .Env = currentEnvironment(), .Stop = stopping()};
  take.Args = kMac ? std::vector<std::string>{"-x", options_.Screenshot}
                   : std::vector<std::string>{"-window", "root", options_.Screenshot};
  auto done = orvik::run(take);
  if (!done || !done->Succeeded())
    fmt::print(stderr, "self-check: no picture of the screen ({})\n", done ? done->Describe() : done.error().Text);
}

void Driver::pageCall() {
  at("a page call");
  auto status = page_.Call(parts_->Panel, "orvik.App.GetStatus", json::array(), 30s, stopping());
  report_.Fact("a page call through the web view's message handler",
               status && status->Ok && status->Result.value("home", "") == options_.Home,
               !status       ? std::string("no answer within 30 s")
               : !status->Ok ? status->Error
                             : fmt::format("GetStatus answered in {:.0f} ms, home {}", status->Ms,
                                           status->Result.value("home", "")));
}

// Through the trust this run has: the test cloud's CA given as SSL_CERT_FILE, or (without it) the
// system's, where on a Mac the Keychain decides.
void Driver::signIn() {
  at("signing in");
  const http::TlsInfo tls = http::Tls();
  const std::string trust = tls.CaFile.empty() ? (kMac ? "the Keychain" : "the system's CA store") : tls.CaFile;
  report_.Fact(kMac ? "TLS by Secure Transport" : "TLS by the system's libcurl",
               kMac ? tls.Backend.starts_with("SecureTransport") : !tls.Backend.empty(),
               fmt::format("{}, libcurl {}, trusting {}", tls.Backend, tls.CurlVersion, trust));
  auto session =
      page_.Call(parts_->Panel, "orvik.App.Login", {"key", options_.Cloud, "", options_.Key}, 70s, stopping());
  report_.Fact("signed in to the test cloud", session && session->Ok,
               !session       ? std::string("no answer within 70 s")
               : !session->Ok ? session->Error
                              : fmt::format("as {} at {} in {:.0f} ms, trusting {}",
                                            session->Result.value("member", ""), options_.Cloud, session->Ms, trust));
}

void Driver::bigRecord() {
  at("a 30 MiB space record");
  const double before = peakMiB();
  auto space = page_.Call(parts_->Panel, "orvik.App.Space", {"demo", "big"}, 120s, stopping());
  const double bytes = space && space->Ok ? space->Result.value("bytes", 0.0) : 0;
  report_.Fact("a 30 MiB space record through the message handler", bytes >= (30u << 20),
               !space ? std::string("no answer within 120 s")
               : !space->Ok
                   ? space->Error
                   : fmt::format("{:.1f} MiB in {:.0f} ms; the program's peak memory {:.0f} MiB, {:.0f} MiB before",
                                 bytes / 1048576, space->Ms, peakMiB(), before));
}

// The status menu runs a loop of its own while open: the page's calls, the timers and the workers'
// steps must be served meanwhile all the same.
void Driver::menuOpen() {
  at("the status menu");
  shell::Application& desktop = parts_->Desktop;
  std::shared_ptr<shell::probe::MenuWatch> menu;
  desktop.RunOnUi(
      [&] { menu = shell::probe::RightClickAndCloseAfter(parts_->Tray.Native(), parts_->Menu.Native(), 3s); });
  const bool opened = await([&] { return menu->Opened.load(); }, 5s);
  std::optional<PageAnswer> call;
  std::optional<Clock::time_point> called, stepped;
  if (opened) {
    auto step = std::make_shared<std::promise<Clock::time_point>>();
    auto ran = step->get_future();
    desktop.RunOnWorker([step, &desktop] {
      if (!desktop.RunOnUi([step] { step->set_value(Clock::now()); })) step->set_value(Clock::time_point::max());
    });
    call = page_.Call(parts_->Panel, "orvik.App.GetStatus", json::array(), 20s, stopping());
    called = Clock::now();
    if (ran.wait_for(20s) == std::future_status::ready) stepped = ran.get();
  }
  const bool closed = await([&] { return menu->Closed.load(); }, 20s);
  const auto openedAt = fromTicks(menu->OpenedAt), closedAt = fromTicks(menu->ClosedAt);
  report_.Fact("the status menu opened by a click, closed by a timer", opened && closed && menu->ClosedByTimer,
               !opened   ? std::string("it did not open within 5 s")
               : !closed ? std::string("still open after 20 s")
                         : fmt::format("open {:.0f} ms, closed by {}", msBetween(openedAt, closedAt),
                                       menu->ClosedByTimer ? "the main queue's timer" : "the spare timer only"));
  auto within = [&](std::optional<Clock::time_point> t) { return t && *t > openedAt && *t < closedAt; };
  if (!opened) return report_.Fact("served while the menu was open", false, "the menu did not open");
  report_.Fact("served while the menu was open: a page call, a timer, a worker's RunOnUi",
               call && call->Ok && within(called) && within(stepped) && menu->ClosedByTimer,
               fmt::format("page call {}, RunOnUi {}, timer {}",
                           call && call->Ok && within(called) ? fmt::format("answered in {:.0f} ms", call->Ms)
                                                              : std::string("not while open"),
                           within(stepped) ? fmt::format("{:.0f} ms after opening", msBetween(openedAt, *stepped))
                                           : std::string("not while open"),
                           menu->ClosedByTimer ? "fired" : "never fired"));
}

// Escape and another window taking the keyboard hide the panel; shown at the icon, it takes the
// keyboard again.
void Driver::hiding() {
  at("Escape and focus");
  shell::Window& panel = parts_->Panel;
  const bool keyBefore = showAtIcon();
  parts_->Desktop.RunOnUi([&] { shell::probe::PressEscape(panel.Native()); });
  const bool escaped = hidden();
  report_.Fact("Escape hides the panel", keyBefore && escaped,
               !keyBefore ? "the panel had no keyboard to press it in"
               : escaped  ? "hidden"
                          : "still shown after 5 s");

  const bool keyAgain = showAtIcon();
  parts_->Desktop.RunOnUi([] { shell::probe::KeyboardElsewhere(); });
  const bool lost = hidden();
  parts_->Desktop.RunOnUi([] { shell::probe::EndElsewhere(); });
  report_.Fact("losing the keyboard to another window hides the panel", keyAgain && lost,
               !keyAgain ? "the panel did not show again with the keyboard"
               : lost    ? "hidden"
                         : "still shown after 5 s");

  const bool back = showAtIcon();
  std::optional<shell::Rect> frame;
  parts_->Desktop.RunOnUi([&] { frame = shell::probe::FrameOf(panel.Native()); });
  report_.Fact("the panel shows again at the icon, with the keyboard", back && frame,
               back && frame ? fmt::format("at ({}, {})", frame->X, frame->Y) : std::string("not within 10 s"));
}

void Driver::folderDialog() {
  at("the folder dialog");
  shell::Window& panel = parts_->Panel;
  showAtIcon();
  auto chosen = std::async(
      std::launch::async, [&] { return panel.ChooseFolder({.Title = "选择 orvik 工作目录", .Start = options_.Home}); });
  std::optional<shell::probe::Fact> keyboard;
  const auto read = [&] {
    keyboard = shell::probe::DialogKeyboard(panel.Native());
    return keyboard.has_value();
  };
  awaitOnUi(read, 10s);
  // The system hands the keyboard over as the dialog comes up: a moment's grace.
  awaitOnUi([&] { return read() && keyboard->Holds; }, 3s);
  report_.Fact("the folder dialog opens with the keyboard", keyboard && keyboard->Holds,
               keyboard ? keyboard->Seen : "no dialog within 10 s");
  parts_->Desktop.RunOnUi([&] { shell::probe::CancelDialog(panel.Native()); });
  const bool answered = chosen.wait_for(5s) == std::future_status::ready;
  const auto answer = answered ? chosen.get() : Result<std::string>(std::unexpected(Fail("no answer within 5 s")));
  // A dialog that stays open holds up no further fact: the quit ends it, and the driver's end waits.
  if (!answered) openDialog_ = std::move(chosen);
  const bool back = awaitOnUi([&] { return panel.Visible() && shell::probe::HasKeyboard(panel.Native()); }, 5s);
  report_.Fact("the folder dialog cancelled: no folder, the keyboard back in the panel",
               answer && answer->empty() && back,
               !answer            ? answer.error().Text
               : !answer->empty() ? "answered " + *answer
               : back             ? "answered \"\", the panel has the keyboard"
                                  : "answered \"\", the panel lost the keyboard");
}

// An object left to a task's autorelease pool has gone once the task has ended.
void Driver::autoreleasePool() {
  at("a worker's autorelease pool");
  const char* what = "a worker's task drains its autorelease pool";
  auto left = std::make_shared<std::promise<std::function<bool()>>>();
  auto gone = left->get_future();
  parts_->Desktop.RunOnWorker([left] { left->set_value(shell::probe::LeaveToTaskPool()); });
  if (gone.wait_for(10s) != std::future_status::ready) return report_.Fact(what, false, "the task did not run");
  auto check = gone.get();
  if (!check) return report_.Skip(what, "no autorelease pools on this system");
  report_.Fact(what, await(check, 2s), "an object left to the pool");
}

// The line a failed start writes (and the TLS notice) goes to the system's log too, where Console and
// `log show` find it: a line of its own written the same way is read back.
void Driver::systemLog() {
  at("the system's log");
  const std::string line = fmt::format("Orvik 自检：这一行写进系统日志（{}）", options_.Home);
  SystemLog(line);
  std::optional<shell::probe::Fact> read;
  await(
      [&] {
        read = shell::probe::SystemLogHolds(line);
        return !read || read->Holds;
      },
      5s);
  if (!read)
    return report_.Skip("the program's lines reach the system's log",
                        "the program writes its lines to standard error alone here");
  report_.Fact(read->What, read->Holds, read->Holds ? read->Seen : read->Seen + " after 5 s");
}

// A PAC file served here over plain http, fetched by the program's own client and run by the system
// for two URLs on the workers, as the program's own requests run it; and the system's settings read.
void Driver::proxies() {
  at("proxy auto-configuration");
  const char* pacWhat = "a PAC file on loopback, run for two URLs";
  const char* settingsWhat = "the system's proxy settings read";
  if (!kMac) {
    report_.Skip(pacWhat, "a PAC file is run only on a Mac");
    report_.Skip(settingsWhat, "only a Mac has them");
    return;
  }
  const std::string script =
      "function FindProxyForURL(url, host) { return host == \"proxied.check.test\" ? \"PROXY 127.0.0.1:3128\" : "
      "\"DIRECT\"; }";
  test::RawServer pac(
      fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                  "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                  script.size(), script));
  const std::string file = pac.Url() + "/proxy.pac";
  auto runOnWorker = [&](std::string url) {
    auto answer = std::make_shared<std::promise<http::AutoConfigAnswer>>();
    auto future = answer->get_future();
    parts_->Desktop.RunOnWorker(
        [answer, file, url] { answer->set_value(http::RunPacFile(file, url, http::kRequestLimit, {})); });
    return future;
  };
  auto wait = [](std::future<http::AutoConfigAnswer>& f) {
    return f.wait_for(15s) == std::future_status::ready ? f.get()
                                                        : http::AutoConfigAnswer{.Failure = "no answer within 15 s"};
  };
  auto first = runOnWorker("https://proxied.check.test/");
  const auto proxied = wait(first);
  // Two at once, from the text kept: the runs take their turns.
  auto second = runOnWorker("https://direct.check.test/"), third = runOnWorker("https://proxied.check.test/again");
  const auto direct = wait(second), again = wait(third);
  using enum http::SystemProxy::Kind;
  // CFNetwork types a PAC file's PROXY by the URL's scheme: for an https URL, an HTTPS proxy, which
  // the program speaks to as the HTTP proxy it is.
  const auto throughProxy = [](const http::AutoConfigAnswer& a) {
    if (!a.Failure.empty() || a.Proxies.empty()) return false;
    const http::SystemProxy& p = a.Proxies.front();
    return (p.Type == Http || p.Type == Https) && p.Host == "127.0.0.1" && p.Port == 3128;
  };
  const auto isDirect = [](const http::AutoConfigAnswer& a) {
    return a.Failure.empty() && !a.Proxies.empty() && a.Proxies.front().Type == Direct;
  };
  report_.Fact(pacWhat, throughProxy(proxied) && isDirect(direct) && throughProxy(again) && pac.Answered() == 1,
               fmt::format("proxied.check.test: {}; direct.check.test: {}; again: {}; the file fetched {} time(s)",
                           describe(proxied), describe(direct), describe(again), pac.Answered()));

  const auto settings = http::ReadSystemProxySettings();
  const auto on = [](const std::optional<http::SystemProxy>& p) { return p ? describe(*p) : std::string("off"); };
  report_.Fact(settingsWhat, settings.has_value(),
               settings ? fmt::format("HTTP {}, HTTPS {}, SOCKS {}, automatic configuration {}, {} exception(s)",
                                      on(settings->Http), on(settings->Https), on(settings->Socks),
                                      settings->AutoConfig ? "on" : "off", settings->Exceptions.size())
                        : std::string("CFNetwork gave none"));
}

// The tool installed from the test cloud and its join run in a folder of the home: the test cloud's
// tool lists the descriptors it was started with, the listing's own among them.
void Driver::join() {
  at("orvik join");
  auto setup = page_.Call(parts_->Panel, "orvik.App.Setup", {"~/work", false, "self-check"}, 120s, stopping());
  const auto fds = setup && setup->Ok ? listedDescriptors(setup->Result.value("log", "")) : std::nullopt;
  std::set<int> others;
  if (fds) std::ranges::set_difference(*fds, std::set<int>{0, 1, 2}, std::inserter(others, others.begin()));
  std::string listed;
  if (fds)
    for (int fd : *fds) listed += (listed.empty() ? "" : " ") + std::to_string(fd);
  report_.Fact("`orvik join` gets only descriptors 0-2",
               fds && fds->contains(0) && fds->contains(1) && fds->contains(2) && others.size() <= 1,
               !setup       ? std::string("no answer within 120 s")
               : !setup->Ok ? setup->Error
               : !fds       ? std::string("the tool listed nothing")
                            : fmt::format("orvik {} installed; join saw {} (one more is its listing's own)",
                                          setup->Result.value("version", ""), listed));
}

// A call waits for the cloud (a space record that comes after a minute) while the program quits.
void Driver::quitInFlight() {
  at("a quit with a call in flight");
  const std::string calling = page_.Start(parts_->Panel, "orvik.App.Space", {"demo", "slow"});
  page_.AwaitMark(calling, 10s, stopping());
  std::this_thread::sleep_for(500ms);  // the request is on its way to the cloud
  {
    std::lock_guard lock(mu_);
    quitAt_ = Clock::now();
  }
  parts_->Desktop.Quit();
}

void Driver::Ended(int status) {
  const auto ended = Clock::now();
  std::optional<Clock::time_point> quitAt;
  {
    std::lock_guard lock(mu_);
    quitAt = quitAt_;
    done_ = true;
  }
  cv_.notify_all();
  const std::string what = fmt::format("a quit with a call in flight ends within {} ms", options_.QuitBound.count());
  if (!quitAt)
    return report_.Fact(what, false, fmt::format("the program ended (status {}) before it was asked to", status));
  const double took = msBetween(*quitAt, ended);
  report_.Fact(what, status == 0 && took <= double(options_.QuitBound.count()),
               fmt::format("ended {:.0f} ms after the quit, status {}", took, status));
}

}  // namespace orvik::check
