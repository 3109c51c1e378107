#include "service/app.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/installer.hpp"
#include "core/login.hpp"
#include "core/text.hpp"
#include "core/workspace.hpp"
#include "service/setup_progress.hpp"

namespace orvik {
namespace {

constexpr size_t kCancelsKept = 16;

SessionInfo infoOf(const Session& s) { return {s.Server, s.Member, s.NS, s.Agent, s.MaskedKey()}; }

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

Result<SessionPtr> App::current() {
  std::lock_guard lock(mu_);
  if (!session_) return std::unexpected(Fail("还没登录"));
  return session_;
}

void App::store(SessionPtr s) {
  std::lock_guard lock(mu_);
  session_ = std::move(s);
}

Status App::GetStatus() {
  Status st{.Home = paths.Home,
            .DefaultServer = options_.DefaultServer.empty() ? std::string(DefaultServer()) : options_.DefaultServer,
            .DefaultWork = paths.DefaultWork()};
  if (auto ok = CheckPlatform(options_.Platform.OS, options_.Platform.Arch); !ok) {
    st.PlatformError = ok.error().Text;
    return st;
  }
  st.Installed = isExecutableFile(paths.OrvikBin());
  // A saved login that does not work (none, no network, a revoked key) just means no session.
  if (auto s = LoadSaved(paths.Home, options_.Http, host_.Stopping)) {
    st.Session = infoOf(**s);
    store(std::move(*s));
  }
  return st;
}

Result<SessionInfo> App::Login(LoginMode mode, const std::string& server, const std::string& username,
                               const std::string& secret) {
  // Nothing but blanks and slashes is no server at all: the default one, as the login would take it.
  const bool noServer = TrimSpace(server).find_first_not_of('/') == std::string_view::npos;
  const std::string& to = noServer && !options_.DefaultServer.empty() ? options_.DefaultServer : server;
  auto s = mode == LoginMode::Password ? LoginWithPassword(to, username, secret, "", options_.Http, host_.Stopping)
                                       : LoginWithKey(to, secret, options_.Http, host_.Stopping);
  if (!s) return std::unexpected(std::move(s.error()));
  SessionInfo info = infoOf(**s);
  store(std::move(*s));
  return info;
}

void App::Logout() { store(nullptr); }

Result<SetupResult> App::Setup(const std::string& workdir, bool addPath, const std::optional<std::string>& setupId) {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  std::string dir(TrimSpace(workdir));
  dir = paths.Expand(dir.empty() ? paths.DefaultWork() : dir);

  // Stopped by CancelSetup (even one that came first), or by the application quitting.
  std::list<RunningSetup>::iterator mine;
  {
    std::lock_guard lock(setupsMu_);
    mine = setups_.emplace(setups_.end(), setupId, StopSource{});
    auto ahead = setupId ? std::ranges::find(cancelledAhead_, *setupId) : cancelledAhead_.end();
    if (ahead != cancelledAhead_.end()) {
      cancelledAhead_.erase(ahead);
      mine->second.RequestStop();
    }
  }
  StopSource stop = mine->second;
  struct Forget {
    App& app;
    std::list<RunningSetup>::iterator it;
    ~Forget() {
      std::lock_guard lock(app.setupsMu_);
      app.setups_.erase(it);
    }
  } forget{*this, mine};
  StopCallback quitting(host_.Stopping, [stop]() mutable { stop.RequestStop(); });
  // The system keeps the program at full speed meanwhile, the panel shown or not.
  const auto busy = host_.HoldActivity ? host_.HoldActivity("正在安装 orvik") : nullptr;
  ProgressEvents events([this](const std::string& json) {
    if (host_.Emit) host_.Emit("orvik.setup.progress", json);
  });
  const Control control{.Stop = stop.Token(), .OnProgress = [&events](const Progress& p) { events.Report(p); }};

  auto version = InstallOrvik((*s)->Server, paths.Home, control, options_.Http);
  if (!version) return std::unexpected(std::move(version.error()));
  SetupResult result{.Version = std::move(*version), .OrvikPath = paths.OrvikBin(), .Workdir = dir};

  // From here on the new tool is in place: a cancel says so. On failure the page gets only the
  // error; the log stays here.
  auto joined = InitWorkspace(**s, paths.OrvikBin(), dir, control);
  result.Log = std::move(joined.Log);
  if (joined.Err && joined.Err->IsCancelled())
    return std::unexpected(Fail("orvik 已安装，但工作目录没有初始化：初始化已取消"));
  if (joined.Err) return std::unexpected(std::move(*joined.Err));

  if (addPath) {
    if (stop.StopRequested()) return std::unexpected(Fail("orvik 已安装，工作目录已初始化，但 PATH 没有改：已取消"));
    Report(control, "path");
    auto added = EnsurePath(paths.Home, stop.Token());
    if (!added) return std::unexpected(std::move(added.error()));
    result.PathAdded = *added;
  }
  events.Finish();
  return result;
}

void App::CancelSetup(const std::optional<std::string>& setupId) {
  std::vector<StopSource> named;
  {
    std::lock_guard lock(setupsMu_);
    for (auto& [id, stop] : setups_)
      if (id == setupId) named.push_back(stop);
    // Not begun yet: remembered for when it does. Ids are new for each setup, so one that already
    // ended is never met again; the few last are kept.
    if (named.empty() && setupId) {
      cancelledAhead_.push_back(*setupId);
      if (cancelledAhead_.size() > kCancelsKept) cancelledAhead_.pop_front();
    }
  }
  for (StopSource& s : named) s.RequestStop();
}

Result<std::vector<Namespace>> App::Spaces() {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  return Namespaces(**s, host_.Stopping);
}

Result<RawJson> App::Space(const std::string& ns, const std::string& agent) {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  auto text = orvik::Space(**s, ns, agent, host_.Stopping);
  if (!text) return std::unexpected(std::move(text.error()));
  return RawJson{std::move(*text)};
}

Result<std::string> App::Item(const std::string& ns, const std::string& agent, const std::string& kind,
                              const std::string& id) {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  return orvik::Item(**s, ns, agent, kind, id, host_.Stopping);
}

Result<std::string> App::ChooseFolder(const std::string& current) {
  if (!host_.ChooseFolder) return std::unexpected(Fail("这里不能弹出选择框，请直接输入路径"));
  return host_.ChooseFolder("选择 orvik 工作目录", current);
}

Result<void> App::OpenFolder(const std::string& path) {
  if (!host_.OpenFolder) return std::unexpected(Fail("这里打不开文件夹"));
  return host_.OpenFolder(paths.Expand(path));
}

void App::Quit() {
  if (host_.Running && host_.Running()) host_.Quit();
}

}  // namespace orvik
