// The token holder's calls while a crowd waits at the development server's door: the median and
// 90th percentile of a trivial call alone, and while another local process opens connections
// without the token as fast as it can (holding the last few hundred open), either sending nothing
// or asking for the page and never reading; on a new connection each time and on one kept alive.
//   bench-door [--calls N] [--crowd-threads N]
// The crowd is this program again, as a process of its own: bench-door --crowd PORT THREADS KIND.
// It says "ready" once it has begun, and stops when its standard input ends.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tests/support/panel_dev.hpp"
#include "tests/support/socket_util.hpp"

extern char** environ;

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kHeldByEach = 400;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A connection asked for without waiting for it to be made: as fast as connections can be asked for.
int silent(const sockaddr_in& to) {
  const int fd = test::makeSocket();
  if (fd < 0) return fd;
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return fd;
}

// A connection that asks for the page, and never reads the answer.
int asking(int port) {
  const int fd = test::connectLocal(port);
  const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  if (fd >= 0) test::sendAll(fd, get.data(), get.size());
  return fd;
}

int crowd(int port, int threads, bool asks) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::atomic<bool> going{true};
  std::atomic<long> opened{0};
  std::vector<std::thread> all;
  for (int t = 0; t < threads; ++t)
    all.emplace_back([&] {
      std::deque<int> held;
      while (going) {
        const int fd = asks ? asking(port) : silent(to);
        if (fd >= 0) {
          held.push_back(fd);
          ++opened;
        }
        if (held.size() > kHeldByEach || (fd < 0 && !held.empty())) {
          ::close(held.front());
          held.pop_front();
        }
      }
      for (int fd : held) ::close(fd);
    });
  while (opened < 1000) std::this_thread::yield();
  std::cout << "ready" << std::endl;
  const auto start = Clock::now();
  const long before = opened;
  for (std::string line; std::getline(std::cin, line);) {}
  going = false;
  for (auto& t : all) t.join();
  std::cout << fmt::format("{:.0f}", (opened - before) / (ms(Clock::now() - start) / 1000)) << std::endl;
  return 0;
}

struct Crowd {
  pid_t pid = 0;
  int in = -1, out = -1;

  Crowd(const char* self, int port, int threads, const char* kind) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const std::string p = std::to_string(port), n = std::to_string(threads);
    const char* argv[] = {self, "--crowd", p.c_str(), n.c_str(), kind, nullptr};
    if (posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
    if (line() != "ready") std::abort();
  }
  std::string line() {
    std::string s;
    for (char c = 0; ::read(out, &c, 1) == 1 && c != '\n';) s += c;
    return s;
  }
  // Connections per second while it ran.
  std::string stop() {
    ::close(in);
    const std::string rate = line();
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return rate;
  }
};

struct Figures {
  double p50, p90;
  int failed;
};

Figures calls(const tools::DevServer& server, int n, bool keptAlive) {
  const httplib::Headers headers{{"X-Orvik-Token", server.Token()}};
  httplib::Client kept("127.0.0.1", server.Port());
  kept.set_keep_alive(true);
  std::vector<double> took;
  int failed = 0;
  for (int i = 0; i < n; ++i) {
    const auto t = Clock::now();
    httplib::Client fresh("127.0.0.1", server.Port());
    httplib::Client& client = keptAlive ? kept : fresh;
    client.set_tcp_nodelay(true);  // as browsers do
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    auto res = client.Post("/_shell/call", headers, R"({"name":"orvik.App.Quit","args":[]})", "application/json");
    if (!res || res->status != 200) ++failed;
    took.push_back(ms(Clock::now() - t));
  }
  std::ranges::sort(took);
  return {took[took.size() / 2], took[took.size() * 9 / 10], failed};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--crowd")
    return crowd(std::stoi(argv[2]), std::stoi(argv[3]), std::string(argv[4]) == "asking");
  int n = 400, threads = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--calls") n = std::stoi(argv[i + 1]);
    if (std::string(argv[i]) == "--crowd-threads") threads = std::stoi(argv[i + 1]);
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured
  test::PanelDev dev;
  const tools::DevServer& server = dev.server;

  fmt::print("the token holder's trivial call (orvik.App.Quit) through panel-dev, {} calls each, ms;\n", n);
  fmt::print("a crowd of {} threads opens connections without the token, sending nothing or asking for the page\n",
             threads);
  fmt::print("{:<26} {:>7} {:>7} | {:>7} {:>7} {:>6} | {:>7} {:>7} {:>6}\n", "", "alone", "", "silent", "crowd", "",
             "asking", "crowd", "");
  fmt::print("{:<26} {:>7} {:>7} | {:>7} {:>7} {:>6} | {:>7} {:>7} {:>6}\n", "", "p50", "p90", "p50", "p90", "p90 ×",
             "p50", "p90", "p90 ×");
  std::vector<std::string> rates;
  for (bool keptAlive : {false, true}) {
    const Figures alone = calls(server, n, keptAlive);
    std::string line =
        fmt::format("{:<26} {:>7.2f} {:>7.2f}", keptAlive ? "one connection kept alive" : "a new connection each",
                    alone.p50, alone.p90);
    int failed = alone.failed;
    for (const char* kind : {"silent", "asking"}) {
      Crowd crowd(argv[0], server.Port(), threads, kind);
      const Figures crowded = calls(server, n, keptAlive);
      rates.push_back(fmt::format("{} {}/s", kind, crowd.stop()));
      line += fmt::format(" | {:>7.2f} {:>7.2f} {:>6.1f}", crowded.p50, crowded.p90, crowded.p90 / alone.p90);
      failed += crowded.failed;
    }
    fmt::print("{}\n", line);
    if (failed > 0) fmt::print("  calls failed: {}\n", failed);
  }
  fmt::print("connections the crowd opened a second: {}\n", fmt::join(rates, ", "));
  return 0;
}
