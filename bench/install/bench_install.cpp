// Installs a 100 MiB tool from the fake cloud over loopback HTTPS, compressed and plain, and times
// it against the reference pipelines on the same URLs:
//   curl | gunzip | sha256sum      and      curl | sha256sum
// Each install runs in a child process so its peak memory can be read alone.
//   bench-install [--mib N] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_cloud.hpp"
#include "installer.hpp"
#include "temp_dir.hpp"
#include "tool_release.hpp"

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Something like an executable: stretches of noise between runs of repeated structure, so gzip
// gets it to roughly a third.
std::string makeTool(size_t size) {
  std::string out;
  out.reserve(size);
  std::mt19937_64 rng(42);
  const std::string pattern = "\x48\x89\xe5\x41\x57\x41\x56\x53\x48\x83\xec\x18 mov rbp, rsp; push r15 ";
  while (out.size() < size) {
    for (int i = 0; i < 24; ++i) {
      uint64_t v = rng();
      out.append(reinterpret_cast<const char*>(&v), 8);
    }
    for (int i = 0; i < 6; ++i) out += pattern;
  }
  out.resize(size);
  return out;
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

// The high-water mark of this process's own memory (ru_maxrss would include the parent we were forked from).
long peakKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  if (f) std::fclose(f);
  return kib;
}

// Child: one install; prints its own time (process start-up not counted) and peak memory.
int child(const std::string& server, const std::string& home) {
  auto t = Clock::now();
  auto v = InstallOrvik(server, home);
  double total = msSince(t);
  if (!v) {
    fmt::print(stderr, "install failed: {}\n", v.error().Text);
    return 1;
  }
  fmt::print("{:.1f} {}\n", total, peakKiB());
  return 0;
}

struct Run {
  double ms = 0;
  long maxRssKiB = 0;
};

Run runChild(const std::string& self, const std::string& server, const std::string& home) {
  std::string cmd = fmt::format("'{}' --child '{}' '{}'", self, server, home);
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {};
  if (!p || !fgets(buf, sizeof buf, p)) {
    fmt::print(stderr, "child failed\n");
    std::exit(1);
  }
  pclose(p);
  Run r;
  std::sscanf(buf, "%lf %ld", &r.ms, &r.maxRssKiB);
  return r;
}

double timeShell(const std::string& cmd) {
  auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    fmt::print(stderr, "reference failed: {}\n", cmd);
    std::exit(1);
  }
  return msSince(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
  size_t mib = 100;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--mib") mib = std::stoul(argv[i + 1]);
    if (std::string(argv[i]) == "--runs") runs = std::stoi(argv[i + 1]);
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe");

  test::FakeCloud cloud;
  setenv("SSL_CERT_FILE", cloud.CaFile().c_str(), 1);
  for (auto name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) unsetenv(name);
  const std::string tool = makeTool(mib << 20);
  const std::string gz = test::Gzip(tool);
  const std::string base = cloud.Url() + "/api/v2/client/orvik/";
  fmt::print("tool {} MiB, gzip {:.1f} MiB, {} runs each, over loopback HTTPS\n\n", mib, gz.size() / 1048576.0, runs);
  fmt::print("{:<10} {:>12} {:>14} {:>8} {:>14} {:>16}\n", "path", "install ms", "reference ms", "ratio",
             "peak RSS MiB", "gz+tool MiB");

  struct Phase {
    const char* name;
    bool gz;
    std::string reference;
  } phases[] = {
      {"gzip", true, fmt::format("curl -sf --cacert '{}' '{}darwin-arm64.gz' | gunzip | sha256sum >/dev/null", cloud.CaFile(), base)},
      {"plain", false, fmt::format("curl -sf --cacert '{}' '{}darwin-arm64' | sha256sum >/dev/null", cloud.CaFile(), base)},
  };
  for (const auto& phase : phases) {
    test::PublishTool(cloud, {.binary = tool, .listGz = phase.gz});
    std::vector<double> ours, ref;
    long rss = 0;
    for (int i = 0; i < runs; ++i) {
      test::TempDir home;
      Run r = runChild(self, cloud.Url(), home.Path());
      ours.push_back(r.ms);
      rss = std::max(rss, r.maxRssKiB);
      ref.push_back(timeShell(phase.reference));
    }
    double o = median(ours), f = median(ref);
    fmt::print("{:<10} {:>12.0f} {:>14.0f} {:>7.2f}x {:>14.0f} {:>16.0f}\n", phase.name, o, f, o / f, rss / 1024.0,
               (phase.gz ? gz.size() + tool.size() : tool.size()) / 1048576.0);
  }
  fmt::print("\nratio = ours / reference (below 1: faster). Ours also writes the tool and flushes it to disk.\n");
  return 0;
}
