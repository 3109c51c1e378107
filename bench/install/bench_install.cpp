// Installs a 100 MiB tool from the fake cloud over loopback HTTPS and times it against the reference
// pipeline on the same URL in the same run:   curl | gunzip | sha256sum
// It also times each phase of an install alone (receive and hash the gzip build, inflate, hash the
// tool, write, flush, rename), to show where the time goes; the install itself overlaps them.
// Every figure is the median of several runs, with the spread (lowest–highest). Each run is a child
// process, so that its peak memory can be read alone.
//   bench-install [--mib N] [--runs N]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/gzip.hpp"
#include "core/installer.hpp"
#include "core/sha256.hpp"
#include "tests/fake_cloud/fake_cloud.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/support/temp_dir.hpp"

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Something like an executable: stretches of noise between runs of repeated structure, so gzip
// gets it to roughly half.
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

[[noreturn]] void fail(const std::string& what) {
  fmt::print(stderr, "{}\n", what);
  std::exit(1);
}

// Child: the whole install; prints "install MS" and "rss KIB".
int childInstall(const std::string& server, const std::string& home) {
  auto t = Clock::now();
  auto v = InstallOrvik(server, home);
  const double ms = msSince(t);
  if (!v) fail("install failed: " + v.error().Text);
  fmt::print("install {:.1f}\nrss {}\n", ms, peakKiB());
  return 0;
}

// Child: each phase alone, one after the other, on the same build.
int childPhases(const std::string& server, const std::string& home) {
  const std::string url = server + "/api/v2/client/orvik/darwin-arm64.gz";
  http::Client client;
  std::string gz;
  auto fetched = fetchInto(client, url, kCompressedCap, {}, [&](std::string_view piece) -> Result<void> {
    gz.append(piece);
    return {};
  });
  if (!fetched) fail("download failed: " + fetched.error().Text);

  auto t = Clock::now();
  Sha256 gzHash;
  fetched = fetchInto(client, url, kCompressedCap, {}, [&](std::string_view piece) -> Result<void> {
    gzHash.Update(piece);
    return {};
  });
  (void)gzHash.HexDigest();
  fmt::print("receive+hash gz {:.1f}\n", msSince(t));

  // The tool's bytes, for the phases after the inflate (untimed), then the inflate alone (its
  // output dropped, as the install hands each piece on at once).
  std::string tool;
  GzipStream whole(kExecutableCap);
  if (!whole.Push(gz, [&](std::string_view piece) -> Result<void> {
        tool.append(piece);
        return {};
      }))
    fail("inflate failed");
  t = Clock::now();
  GzipStream stream(kExecutableCap);
  if (!stream.Push(gz, [](std::string_view) -> Result<void> { return {}; })) fail("inflate failed");
  fmt::print("inflate {:.1f}\n", msSince(t));

  t = Clock::now();
  (void)sha256Hex(tool);
  fmt::print("hash tool {:.1f}\n", msSince(t));

  const std::string dir = home + "/bin", tmp = dir + "/orvik.tmp", target = dir + "/orvik";
  std::filesystem::create_directories(dir);
  auto file = fs::File::Open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0755);
  if (!file) fail(file.error().Text);
  t = Clock::now();
  if (!file->WriteAll(tool)) fail("write failed");
  fmt::print("write {:.1f}\n", msSince(t));
  t = Clock::now();
  if (!file->Sync()) fail("sync failed");
  fmt::print("flush {:.1f}\n", msSince(t));
  (void)file->Close();
  t = Clock::now();
  if (!fs::rename(tmp, target)) fail("rename failed");
  fmt::print("rename {:.1f}\n", msSince(t));
  return 0;
}

// Runs this program as a child and reads its "name value" lines.
std::map<std::string, double> runChild(const std::string& self, const std::string& mode, const std::string& server) {
  test::TempDir home;
  const std::string cmd = fmt::format("'{}' --child {} '{}' '{}'", self, mode, server, home.Path());
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) fail("cannot start " + cmd);
  std::map<std::string, double> out;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string text(line);
    const size_t space = text.rfind(' ');
    if (space != std::string::npos) out[text.substr(0, space)] = std::stod(text.substr(space + 1));
  }
  if (pclose(p) != 0) fail(mode + " child failed");
  return out;
}

double timeShell(const std::string& cmd) {
  auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) fail("reference failed: " + cmd);
  return msSince(t);
}

struct Figures {
  std::vector<double> runs;
  double Median() const {
    auto v = runs;
    std::ranges::sort(v);
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  std::string Spread() const {
    auto [lo, hi] = std::ranges::minmax(runs);
    return fmt::format("{:.0f}–{:.0f}", lo, hi);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child")
    return std::string(argv[2]) == "install" ? childInstall(argv[3], argv[4]) : childPhases(argv[3], argv[4]);
  size_t mib = 100;
  int runs = 5;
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
  test::PublishTool(cloud, {.binary = tool});
  const std::string reference =
      fmt::format("curl -sf --cacert '{}' '{}/api/v2/client/orvik/darwin-arm64.gz' | gunzip | sha256sum >/dev/null",
                  cloud.CaFile(), cloud.Url());
  fmt::print("tool {} MiB, gzip {:.1f} MiB, {} runs each, over loopback HTTPS; median (spread) in ms\n\n", mib,
             gz.size() / 1048576.0, runs);

  // Interleaved, so that a busy moment of the machine falls on both sides alike.
  Figures install, ref, rss;
  std::map<std::string, Figures> phases;
  for (int i = 0; i < runs; ++i) {
    auto ours = runChild(self, "install", cloud.Url());
    install.runs.push_back(ours["install"]);
    rss.runs.push_back(ours["rss"] / 1024);
    ref.runs.push_back(timeShell(reference));
    for (auto& [name, ms] : runChild(self, "phases", cloud.Url())) phases[name].runs.push_back(ms);
  }

  const char* order[] = {"receive+hash gz", "inflate", "hash tool", "write", "flush", "rename"};
  double sum = 0;
  fmt::print("each phase alone:\n");
  for (const char* name : order) {
    sum += phases[name].Median();
    fmt::print("  {:<18} {:>7.0f}  ({})\n", name, phases[name].Median(), phases[name].Spread());
  }
  fmt::print("  {:<18} {:>7.0f}\n\n", "sum of medians", sum);
  const double ratio = install.Median() / ref.Median();
  fmt::print("install (overlapped)  {:>7.0f}  ({})\n", install.Median(), install.Spread());
  fmt::print("reference pipeline    {:>7.0f}  ({})   curl | gunzip | sha256sum\n", ref.Median(), ref.Spread());
  fmt::print("ratio                 {:>7.2f}x  (below 1: faster; ours also writes the tool and flushes it to disk)\n",
             ratio);
  fmt::print("peak RSS of install   {:>7.0f} MiB ({}) for {:.0f} MiB of gzip + tool\n", rss.Median(), rss.Spread(),
             (gz.size() + tool.size()) / 1048576.0);
  return 0;
}
