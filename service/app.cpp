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
  ++sessionVersion_;
}

uint64_t App::sessionVersion() {
  std::lock_guard lock(mu_);
  return sessionVersion_;
}

App::Prepared App::status() {
  Prepared p{.sessionVersion = sessionVersion()};
  Status& st = p.status;
  st.Home = paths.Home;
  st.DefaultServer = options_.DefaultServer.empty() ? std::string(DefaultServer()) : options_.DefaultServer;
  st.DefaultWork = paths.DefaultWork();
  if (auto ok = CheckPlatform(options_.Platform.OS, options_.Platform.Arch); !ok) {
    st.PlatformError = ok.error().Text;
    return p;
  }
  st.Installed = isExecutableFile(paths.OrvikBin());
  // A saved login that does not work (none, no network, a revoked key) just means no session.
  if (auto s = LoadSaved(paths.Home, options_.Http, host_.Stopping)) {
    st.Session = infoOf(**s);
    p.session = std::move(*s);
  }
  return p;
}

void App::PrepareStatus() {
  {
    std::lock_guard lock(statusMu_);
    if (std::exchange(statusBegun_, true)) return;
    preparing_ = true;
  }
  Prepared p = status();
  std::lock_guard lock(statusMu_);
  prepared_ = std::move(p);
  preparing_ = false;
  statusDone_.notify_all();
}

Status App::GetStatus() {
  std::optional<Prepared> ahead;
  {
    std::unique_lock lock(statusMu_);
    statusBegun_ = true;
    statusDone_.wait(lock, [this] { return !preparing_; });
    ahead = std::exchange(prepared_, std::nullopt);
  }
  // Worked out before the session last changed (a Login, a Logout): done again now.
  Prepared p = ahead && ahead->sessionVersion == sessionVersion() ? std::move(*ahead) : status();
  if (p.session) store(std::move(p.session));
  return std::move(p.status);
}

Result<SessionInfo> App::Login(LoginMode mode, const std::string& server, const std::string& username,
                               const std::string& secret, const std::optional<std::string>& loginId) {
  // Stopped by CancelLogin (even one that came first), or by the application quitting.
  const Cancellations::Running mine = logins_.Begin(loginId, host_.Stopping);
  // Nothing but blanks and slashes is no server at all: the default one, as the login would take it.
  const bool noServer = TrimSpace(server).find_first_not_of('/') == std::string_view::npos;
  const std::string& to = noServer && !options_.DefaultServer.empty() ? options_.DefaultServer : server;
  auto s = mode == LoginMode::Password ? LoginWithPassword(to, username, secret, "", options_.Http, mine.Stop())
                                       : LoginWithKey(to, secret, options_.Http, mine.Stop());
  // A login cancelled once the cloud had answered is dropped all the same: the page has gone back.
  const auto cancelled = [] { return std::unexpected(Error{.Kind = ErrorKind::Cancelled, .Text = "已取消登录"}); };
  if (mine.Cancelled()) return cancelled();
  if (!s) return std::unexpected(std::move(s.error()));
  SessionInfo info = infoOf(**s);
  // Never stored once cancelled, however close the cancel comes.
  if (!mine.Commit([&] { store(std::move(*s)); })) return cancelled();
  return info;
}

void App::CancelLogin(const std::optional<std::string>& loginId) { logins_.Cancel(loginId); }

void App::Logout() { store(nullptr); }

Result<SetupResult> App::Setup(const std::string& workdir, bool addPath, const std::optional<std::string>& setupId) {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  std::string dir(TrimSpace(workdir));
  dir = paths.Expand(dir.empty() ? paths.DefaultWork() : dir);
  // A folder typed as "work 2" is the member's, under home as "~/" is: never the process's current
  // folder, which is "/" for an app that Finder starts.
  if (!dir.starts_with('/')) dir = joinPath({paths.Home, dir});

  // Stopped by CancelSetup (even one that came first), or by the application quitting.
  const Cancellations::Running mine = setups_.Begin(setupId, host_.Stopping);
  // The system keeps the program at full speed meanwhile, the panel shown or not.
  const auto busy = host_.HoldActivity ? host_.HoldActivity("正在安装 orvik") : nullptr;
  ProgressEvents events([this](const std::string& json) {
    if (host_.Emit) host_.Emit("orvik.setup.progress", json);
  });
  const Control control{.Stop = mine.Stop(), .OnProgress = [&events](const Progress& p) { events.Report(p); }};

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
    if (mine.Cancelled()) return std::unexpected(Fail("orvik 已安装，工作目录已初始化，但 PATH 没有改：已取消"));
    Report(control, "path");
    auto added = EnsurePath(paths.Home, mine.Stop());
    if (!added) return std::unexpected(std::move(added.error()));
    result.PathAdded = *added;
  }
  events.Finish();
  return result;
}

void App::CancelSetup(const std::optional<std::string>& setupId) { setups_.Cancel(setupId); }

Result<std::vector<Namespace>> App::Spaces() {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  return Namespaces(**s, host_.Stopping);
}

Result<RawJson> App::Space(const std::string& ns, const std::string& agent, const Sink& to) {
  auto s = current();
  if (!s) return std::unexpected(std::move(s.error()));
  auto text = orvik::Space(**s, ns, agent, host_.Stopping, to);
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
