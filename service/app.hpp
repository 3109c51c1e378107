#pragma once
// The panel service: every operation the panel page can ask for, by name, through the bridge.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/paths.hpp"
#include "core/platform.hpp"
#include "core/session.hpp"
#include "core/sink.hpp"
#include "core/spaces.hpp"
#include "core/stop.hpp"
#include "service/cancellations.hpp"
#include "service/host.hpp"

namespace orvik {

// How the page signs in: with a user name and password ("password"), or with an API key (any other
// mode, "key" as the page sends it).
enum class LoginMode { Key, Password };
inline LoginMode FromPage(std::string_view mode, std::type_identity<LoginMode>) {
  return mode == "password" ? LoginMode::Password : LoginMode::Key;
}

struct SessionInfo {
  std::string Server, Member, NS, Agent, MaskedKey;
};

struct Status {
  std::string PlatformError;  // empty, or why this machine is not supported
  std::string Home;
  std::string DefaultServer;
  std::string DefaultWork;
  bool Installed = false;
  std::optional<SessionInfo> Session;
};

struct SetupResult {
  std::string Version, OrvikPath, Workdir;
  bool PathAdded = false;
  std::string Log;
};

// A space record as the cloud sent it: JSON text of an object, or "null"; empty when it went to a
// sink instead.
struct RawJson {
  std::string Text;
};

// What differs between the real program and a test or tool: which target GetStatus checks, the
// request limit, and (development only) a cloud that stands in for the built-in server: GetStatus
// reports it, and a login with no server goes there.
struct AppOptions {
  Target Platform = BuildTarget();
  http::Options Http;
  std::string DefaultServer;  // empty: the built-in one
};

class App {
 public:
  // `host`: what the running shell offers; left empty, there is none (no dialog, no folder opener).
  explicit App(Paths paths, AppOptions options = {}, Host host = {})
      : paths(std::move(paths)), options_(std::move(options)), host_(std::move(host)) {}

  // The calls that reach the cloud end at once when the application quits (the host's Stopping).
  Status GetStatus();
  // GetStatus's work done ahead, at launch, on a worker: the page's first GetStatus then takes this
  // answer (waiting for it while it is under way) instead of asking the cloud again. Nothing when a
  // GetStatus has begun first; an answer from before a Login or Logout is not handed out.
  void PrepareStatus();
  // `loginId` is the caller's own name for this login, new for each one, by which CancelLogin finds
  // it; a caller may leave it out. Cancelled, it ends with "已取消登录" and keeps the session as it
  // was, whatever the cloud answered.
  Result<SessionInfo> Login(LoginMode mode, const std::string& server, const std::string& username,
                            const std::string& secret, const std::optional<std::string>& loginId = std::nullopt);
  // Stops the Login named `loginId`, as CancelSetup stops a setup.
  void CancelLogin(const std::optional<std::string>& loginId = std::nullopt);
  void Logout();
  // Reports "orvik.setup.progress" events to the page while it runs. Cancelled, or stopped by the
  // application quitting, it ends with "已取消安装" while the earlier tool is as it was; once the
  // new one is in place, with a sentence that says it is installed and what was not done.
  // `setupId` is the caller's own name for this setup, new for each one, by which CancelSetup finds
  // it; a caller may leave it out.
  Result<SetupResult> Setup(const std::string& workdir, bool addPath,
                            const std::optional<std::string>& setupId = std::nullopt);
  // Stops the Setup named `setupId`. The page may ask before that Setup has begun here (the two
  // calls run side by side): then it stops as it begins. Without an id it stops the setups running
  // without one, and is not kept for later: those are told apart by nothing.
  void CancelSetup(const std::optional<std::string>& setupId = std::nullopt);
  Result<std::vector<Namespace>> Spaces();
  // With `to`, the record goes there piece by piece as it arrives and the text given back is empty
  // (a fault found late is still an error).
  Result<RawJson> Space(const std::string& ns, const std::string& agent, const Sink& to = {});
  Result<std::string> Item(const std::string& ns, const std::string& agent, const std::string& kind,
                           const std::string& id);
  Result<std::string> ChooseFolder(const std::string& current);
  // `path` after "~/" expansion, which must be an existing folder.
  Result<void> OpenFolder(const std::string& path);
  void Quit();

  const Paths paths;

 private:
  // A status and the saved login's session behind it, not stored yet; the session slot's version
  // when the work began.
  struct Prepared {
    Status status;
    SessionPtr session;
    uint64_t sessionVersion = 0;
  };
  Prepared status();
  Result<SessionPtr> current();
  void store(SessionPtr s);
  uint64_t sessionVersion();

  const AppOptions options_;
  const Host host_;
  std::mutex mu_;  // guards `session_` and `sessionVersion_` only
  SessionPtr session_;
  uint64_t sessionVersion_ = 0;  // one more each time the session is stored or dropped
  std::mutex statusMu_;          // guards statusBegun_, preparing_ and prepared_
  std::condition_variable statusDone_;
  bool statusBegun_ = false, preparing_ = false;
  std::optional<Prepared> prepared_;  // until the first GetStatus takes it
  Cancellations logins_, setups_;
};

}  // namespace orvik
