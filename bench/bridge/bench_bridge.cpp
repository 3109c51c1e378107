// The bridge through the development server: calls per second and median latency of a trivial
// method with 1 and 16 clients; the time to hand a 30 MiB space record to the caller against a
// plain `curl` of the same space from the fake cloud; and (page.mjs) the time until a page in each
// engine holds the parsed record, against fetching and parsing it in a script.
//   bench-bridge [--seconds N] [--space-mib N]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/json_check.hpp"
#include "core/login.hpp"
#include "core/spaces.hpp"
#include "tests/fake_cloud/demo_data.hpp"
#include "tests/fake_cloud/fake_cloud.hpp"
#include "tests/support/panel_dev.hpp"

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kKey = "kyvk_bench_0123456789abcdef";

constexpr int kRuns = 9;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

struct Load {
  double perSecond, medianMs;
};

Load hammer(const tools::DevServer& server, int clients, double seconds) {
  std::vector<std::vector<double>> latencies(clients);
  std::atomic<long> calls{0};
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);  // as browsers do
      const httplib::Headers headers{{"X-Orvik-Token", server.Token()}};
      for (int i = 0; i < 200000 && Clock::now() < until; ++i) {
        auto t = Clock::now();
        auto res = client.Post("/_shell/call", headers, R"({"name":"orvik.App.Quit","args":[]})", "application/json");
        if (!res || res->status != 200) std::abort();
        latencies[c].push_back(ms(Clock::now() - t));
        ++calls;
      }
    });
  auto start = Clock::now();
  for (auto& t : threads) t.join();
  double elapsed = ms(Clock::now() - start) / 1000;
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  return {calls / elapsed, median(std::move(all))};
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  size_t spaceMiB = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    if (std::string(argv[i]) == "--space-mib") spaceMiB = std::stoul(argv[i + 1]);
  }
  test::FakeCloud cloud;
  setenv("SSL_CERT_FILE", cloud.CaFile().c_str(), 1);
  for (auto name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) unsetenv(name);
  cloud.AddKey(kKey, R"({"member":"bench","default":{"ns":"b","agent":"a"}})");
  const std::string space = test::BigSpace(spaceMiB << 20);
  cloud.Route("/api/v2/ns/b/agents/a/space", {.body = space});

  test::PanelDev dev;
  const tools::DevServer& server = dev.server;
  if (!dev.app.Login(LoginMode::Key, cloud.Url(), "", kKey)) return 1;

  fmt::print("trivial call (orvik.App.Quit) through panel-dev, {:.0f} s each\n", seconds);
  fmt::print("{:>8} {:>12} {:>12}\n", "clients", "calls/s", "median ms");
  for (int clients : {1, 16}) {
    Load l = hammer(server, clients, seconds);
    fmt::print("{:>8} {:>12.0f} {:>12.3f}\n", clients, l.perSecond, l.medianMs);
  }

  // The same client both ways: curl, its body dropped.
  std::vector<double> ours, ref;
  const std::string viaPanel = fmt::format(
      "curl -sf -H 'X-Orvik-Token: {}' -H 'Content-Type: application/json' "
      "-d '{{\"name\":\"orvik.App.Space\",\"args\":[\"b\",\"a\"]}}' -o /dev/null http://127.0.0.1:{}/_shell/call",
      server.Token(), server.Port());
  const std::string curl =
      fmt::format("curl -sf --cacert '{}' -H 'Authorization: Bearer {}' -o /dev/null '{}/api/v2/ns/b/agents/a/space'",
                  cloud.CaFile(), kKey, cloud.Url());
  for (int i = 0; i < kRuns; ++i) {
    auto t = Clock::now();
    if (std::system(viaPanel.c_str()) != 0) return 1;
    ours.push_back(ms(Clock::now() - t));
    t = Clock::now();
    if (std::system(curl.c_str()) != 0) return 1;
    ref.push_back(ms(Clock::now() - t));
  }

  // Where our time goes: the record from the cloud through its check in pieces, each dropped (what
  // the development server's call does before it sends a piece on); and the web view's way, the
  // whole record into memory and then checked. On a thread of their own each time, as calls run.
  std::vector<double> streamed, fetched, checked;
  auto session = LoginWithKey(cloud.Url(), kKey);
  for (int i = 0; i < kRuns; ++i)
    std::thread([&] {
      auto t = Clock::now();
      if (!Space(**session, "b", "a", {}, [](std::string_view) -> Result<void> { return {}; })) std::abort();
      streamed.push_back(ms(Clock::now() - t));
      t = Clock::now();
      auto body = get(**session, "/api/v2/ns/b/agents/a/space");
      fetched.push_back(ms(Clock::now() - t));
      t = Clock::now();
      if (!body || !json::RawObject(std::move(*body))) std::abort();
      checked.push_back(ms(Clock::now() - t));
    }).join();
  fmt::print("\n{:.0f} MiB space record, median of {}\n", space.size() / 1048576.0, kRuns);
  fmt::print("  ours (curl ← panel-dev ← App ← cloud): {:.0f} ms\n", median(ours));
  fmt::print("  curl of the same space from the cloud: {:.0f} ms\n", median(ref));
  fmt::print("  ratio: {:.2f}x\n", median(ours) / median(ref));
  fmt::print("  of ours: from the cloud through the check in pieces {:.0f} ms\n", median(streamed));
  fmt::print("  the web view's way: into memory {:.0f} ms, then the JSON check {:.0f} ms\n", median(fetched),
             median(checked));

  std::fflush(stdout);
  const std::string page = fmt::format("NODE_EXTRA_CA_CERTS='{}' node '{}' '{}' '{}/api/v2/ns/b/agents/a/space' '{}'",
                                       cloud.CaFile(), ORVIK_PAGE_BENCH, server.PageUrl(), cloud.Url(), kKey);
  return std::system(page.c_str()) == 0 ? 0 : 1;
}
