/*
 * Drives App through its public calls against the fake cloud, a home folder for the test and a
 * scripted orvik tool, then checks the answers, the requests that were sent and the files left
 * behind. Tests that need progress events, a stop signal or a folder opener build an App of their
 * own with those hooks. The cancellation tests mostly start a blocking call on one thread, wait
 * for proof that it is under way (a recorded request, a progress event or a pid file), and then
 * cancel it by id or through a StopSource. Error sentences are compared word for word, so a change
 * of wording in the app shows up here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <future>
#include <mutex>
#include <random>

#include "core/open_folder.hpp"
#include "service/app.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/integration/cloud_fixture.hpp"
#include "tests/support/fake_tool.hpp"

namespace orvik::test {
namespace {

class AppTest : public CloudTest {
 protected:
  // Writes the two files GetStatus reads a saved login from. The ns and agent in the JSON have to
  // match the folder and file name of the key, here team/bot.auth. Calling it again replaces the
  // key and leaves App's current session alone.
  void saveLogin(const std::string& key) {
    WriteFile(home / ".config/kyv/orvik.json", R"({"server":")" + cloud.Url() + R"(","ns":"team","agent":"bot"})");
    WriteFile(home / ".config/kyv/agents/team/bot.auth", key);
  }
  // The platform is pinned, so the tests give the same result on whatever machine runs them. No
  // host hooks are passed.
  App app{Paths{home.Path()}, {.Platform = {"darwin", "arm64"}}};
};

// A good login is saved first, so the empty request list means that the platform check stopped the
// lookup, not that there was nothing to look up.
TEST_F(AppTest, UnsupportedTargetTouchesNeitherDiskNorNetwork) {
  saveLogin(kKey);
  App intel(Paths{home.Path()}, {.Platform = {"darwin", "amd64"}});
  Status st = intel.GetStatus();
  EXPECT_TRUE(st.PlatformError.starts_with("目前只支持 Apple 芯片的 Mac（当前 darwin/amd64）")) << st.PlatformError;
  EXPECT_EQ(st.Home, home.Path());
  EXPECT_EQ(st.DefaultServer, DefaultServer());
  EXPECT_EQ(st.DefaultWork, home / "orvik");
  EXPECT_FALSE(st.Installed);
  EXPECT_FALSE(st.Session);
  EXPECT_TRUE(cloud.Requests().empty());
  EXPECT_EQ(intel.Spaces().error().Text, "还没登录");
}

// Three stages on one App: nothing saved, a good key, then a rejected key. The last Spaces call
// can succeed only with the session from the second stage, because the third GetStatus brought
// none.
TEST_F(AppTest, StatusPicksUpTheSavedLoginQuietly) {
  Status none = app.GetStatus();
  EXPECT_EQ(none.PlatformError, "");
  EXPECT_FALSE(none.Session) << "no saved login: no session, no error";

  saveLogin(kKey);
  Status st = app.GetStatus();
  ASSERT_TRUE(st.Session);
  EXPECT_EQ(st.Session->Server, cloud.Url());
  EXPECT_EQ(st.Session->Member, "ann");
  EXPECT_EQ(st.Session->NS + "/" + st.Session->Agent, "team/bot");
  EXPECT_EQ(st.Session->MaskedKey, "kyvk_…cdef");
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[]})"});
  EXPECT_TRUE(app.Spaces()) << "the picked-up session is the current one";

  saveLogin("kyvk_revoked_0123456789");
  Status rejected = app.GetStatus();
  EXPECT_FALSE(rejected.Session);
  EXPECT_EQ(rejected.PlatformError, "");
  EXPECT_TRUE(app.Spaces()) << "a failing saved login leaves the session as it was";
}

// The status prepared at launch answers the page's first GetStatus, also while its identity request
// is still under way (one request in all); the next GetStatus asks the cloud again.
TEST_F(AppTest, AStatusPreparedAtLaunchAnswersTheFirstGetStatus) {
  // The delay keeps the identity request open while GetStatus runs, and AwaitRequest makes sure it
  // was sent by the launch thread. If the test thread is held up for more than 300 ms, GetStatus
  // meets a finished status instead, and the count of one request still holds.
  saveLogin(kKey);
  cloud.Route("/api/v2/whoami", {.body = kWhoami, .delay = std::chrono::milliseconds(300)});
  std::thread launch([&] { app.PrepareStatus(); });
  ASSERT_TRUE(cloud.AwaitRequest("/api/v2/whoami"));
  Status first = app.GetStatus();
  launch.join();
  ASSERT_TRUE(first.Session);
  EXPECT_EQ(first.Session->Member, "ann");
  EXPECT_EQ(cloud.RequestsTo("/api/v2/whoami").size(), 1u);
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[]})"});
  EXPECT_TRUE(app.Spaces()) << "the session is stored once the page has it";

  EXPECT_TRUE(app.GetStatus().Session);
  EXPECT_EQ(cloud.RequestsTo("/api/v2/whoami").size(), 2u) << "the next GetStatus asks again";
}

// A status prepared before the session changed is not handed out: the saved login, revoked since,
// is asked about again. Once a GetStatus has begun, nothing is prepared any more.
TEST_F(AppTest, APreparedStatusGoesStaleWhenTheSessionChanges) {
  // The prepared status holds a session for the good key. Handing it out after Logout would show a
  // session, while asking again with the replaced key gives none, so the result tells the two
  // apart.
  saveLogin(kKey);
  app.PrepareStatus();
  saveLogin("kyvk_revoked_0123456789");
  app.Logout();
  EXPECT_FALSE(app.GetStatus().Session);

  cloud.ClearRequests();
  app.PrepareStatus();
  EXPECT_TRUE(cloud.Requests().empty()) << "GetStatus came first";
}

// The folder case has mode 0755, so a check of the execute bits alone would take it for an
// installed tool.
TEST_F(AppTest, InstalledMeansAnExecutableFile) {
  const std::string bin = home / ".local/bin/orvik";
  struct Case {
    const char* why;
    std::function<void()> make;
    bool installed;
  } cases[] = {
      {"missing", [] {}, false},
      {"not executable",
       [&] {
         WriteFile(bin, "x");
         ::chmod(bin.c_str(), 0644);
       },
       false},
      {"executable", [&] { ::chmod(bin.c_str(), 0755); }, true},
      {"a folder",
       [&] {
         std::filesystem::remove(bin);
         std::filesystem::create_directories(bin);
         ::chmod(bin.c_str(), 0755);
       },
       false},
  };
  // The cases build on each other and must stay in order: the second writes the file, the third
  // only changes its mode, and the fourth removes it to make room for a folder.
  for (const auto& c : cases) {
    c.make();
    EXPECT_EQ(app.GetStatus().Installed, c.installed) << c.why;
  }
}

// One App goes through a key login, a password login and a failed one. The count of /device/login
// requests goes from 0 to 1, which shows that only password mode uses that endpoint.
TEST_F(AppTest, LoginModes) {
  auto key = app.Login(LoginMode::Key, cloud.Url(), "", kKey);
  ASSERT_TRUE(key) << key.error().Text;
  EXPECT_EQ(key->Member, "ann");
  EXPECT_TRUE(cloud.RequestsTo("/device/login").empty()) << "key mode ignores the user name";

  cloud.AddUser("ann", "secret", kKey);
  auto password = app.Login(LoginMode::Password, cloud.Url(), "ann", "secret");
  ASSERT_TRUE(password) << password.error().Text;
  EXPECT_EQ(cloud.RequestsTo("/device/login").size(), 1u);

  auto bad = app.Login(LoginMode::Password, cloud.Url(), "ann", "wrong");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text, "用户名、密码或 apikey 不对");
  cloud.Route("/api/v2/ns", {.body = "{}"});
  EXPECT_TRUE(app.Spaces()) << "a failed login keeps the earlier session";
}

// The development server's cloud in place of the built-in server: shown as the default, and where
// a login with no server goes; a server typed still wins.
TEST_F(AppTest, ADevelopmentCloudStandsInForTheBuiltInServer) {
  App dev(Paths{home.Path()}, {.Platform = {"darwin", "arm64"}, .DefaultServer = cloud.Url()});
  EXPECT_EQ(dev.GetStatus().DefaultServer, cloud.Url());
  // Blank input and a lone slash between spaces both count as no server typed, so each of these
  // logins goes to DefaultServer.
  for (const char* none : {"", " \t", " / "}) {
    auto s = dev.Login(LoginMode::Key, none, "", kKey);
    ASSERT_TRUE(s) << '"' << none << "\": " << s.error().Text;
    EXPECT_EQ(s->Server, cloud.Url());
  }
  // Reaches the same cloud under another name, which its default certificate covers too. The text
  // differs from cloud.Url(), so the check on Server shows that the typed address was used and not
  // the default.
  const std::string typed = "https://localhost:" + std::to_string(cloud.Port());
  auto s = dev.Login(LoginMode::Key, typed, "", kKey);
  ASSERT_TRUE(s) << s.error().Text;
  EXPECT_EQ(s->Server, typed);
}

// Setup needs a session, so the first call fails before anything is published. After that each run
// installs the same tool again and differs only in the folder typed or in addPath.
TEST_F(AppTest, SetupInstallsJoinsAndAddsPath) {
  EXPECT_EQ(app.Setup("", false, "s0").error().Text, "还没登录");
  PublishTool(cloud, {.version = "3.1.0", .binary = FakeToolScript()});
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  struct Case {
    std::string typed, used;
  } cases[] = {
      {"", home / "orvik"},
      {"~/projects/a", home / "projects/a"},
      {"  " + (home / "spaced") + " \n", home / "spaced"},
      // Under home, not in the test's current folder (nor in "/", where Finder starts the app).
      {"work 2", home / "work 2"},
  };
  // Covers an empty entry, a leading ~, blanks and a newline around a path, and a relative name.
  // For example "work 2" becomes home/work 2, with the space inside it kept.
  for (const auto& c : cases) {
    auto r = app.Setup(c.typed, false, "s-" + c.typed);
    ASSERT_TRUE(r) << c.typed << ": " << r.error().Text;
    EXPECT_EQ(r->Version, "3.1.0");
    EXPECT_EQ(r->OrvikPath, home / ".local/bin/orvik");
    EXPECT_EQ(r->Workdir, c.used) << c.typed;
    EXPECT_TRUE(std::filesystem::is_directory(c.used)) << c.typed;
    EXPECT_FALSE(r->PathAdded);
    EXPECT_EQ(r->Log, "1 out\n2 err\njoined\n");
  }
  EXPECT_FALSE(std::filesystem::exists(home / ".zprofile")) << "addPath false leaves it alone";

  // The first run with addPath reports a change and the second reports none, so repeated setups do
  // not add the entry twice.
  auto withPath = app.Setup("", true, "s1");
  ASSERT_TRUE(withPath);
  EXPECT_TRUE(withPath->PathAdded);
  EXPECT_FALSE(app.Setup("", true, "s2")->PathAdded) << "already there";

  // Makes the scripted tool exit with 2; the status ends up at the end of the sentence shown to
  // the user.
  ScopedEnv failing("FAKE_ORVIK_EXIT", "2");
  EXPECT_EQ(app.Setup("", false, "s3").error().Text, "初始化工作目录失败：exit status 2");
}

TEST_F(AppTest, SetupTellsThePageHowFarItIsAndCanBeStopped) {
  // Guards the progress and hold counters below, which the hooks change from the thread that runs
  // Setup while the test thread polls them.
  std::mutex mu;
  std::vector<std::string> phases;  // one entry a phase, in the order the events came
  uint64_t lastDone = 0, lastTotal = 0;
  int activities = 0, held = 0;  // holds asked for in all, and still held
  StopSource quitting;
  App withHost(Paths{home.Path()}, {.Platform = {"darwin", "arm64"}},
               {.HoldActivity = [&](const std::string& reason) -> std::shared_ptr<void> {
                  EXPECT_EQ(reason, "正在安装 orvik");
                  std::lock_guard lock(mu);
                  ++activities, ++held;
                  // A shared_ptr built from nullptr with a deleter still owns something: the
                  // deleter runs when the last copy goes, and that is what counts the hold as
                  // released.
                  return std::shared_ptr<void>(nullptr, [&](void*) {
                    std::lock_guard lock(mu);
                    --held;
                  });
                },
                .Stopping = quitting.Token(),
                .Emit =
                    [&](std::string_view name, std::string_view json) {
                      auto e = nlohmann::json::parse(json);
                      std::lock_guard lock(mu);
                      EXPECT_EQ(held, 1) << "the system is told the program is busy while it reports progress";
                      ASSERT_EQ(name, "orvik.setup.progress");
                      // Repeated reports of one phase collapse into one entry, so many download
                      // events still leave a single "download" and the list can be compared with
                      // the expected order.
                      if (phases.empty() || phases.back() != e["phase"]) phases.push_back(e["phase"]);
                      if (e["phase"] == "download") lastDone = e["done"], lastTotal = e["total"];
                    }});
  PublishTool(cloud, {.version = "3.1.0", .binary = FakeToolScript()});
  ASSERT_TRUE(withHost.Login(LoginMode::Key, cloud.Url(), "", kKey));
  withHost.CancelSetup("another");  // the cancel of another setup: nothing happens to this one
  ASSERT_TRUE(withHost.Setup("", true, "first"));
  EXPECT_EQ(phases, (std::vector<std::string>{"download", "verify", "install", "join", "path"}));
  EXPECT_TRUE(lastTotal > 0 && lastDone == lastTotal) << "the download's last report came";
  EXPECT_EQ(activities, 1);
  EXPECT_EQ(held, 0) << "released when the setup ended";

  // A build that takes seconds to arrive, stopped while it does: by 取消 of its id, by an id-less
  // 取消 when it has none, then by quitting.
  const std::string bin = home / ".local/bin/orvik", before = ReadFile(bin);
  std::string noise;  // a comment gzip cannot shrink: the download takes seconds
  // Each round adds 16 hex digits, so 65536 rounds make 1 MiB. A hex digit carries 4 bits in an
  // 8-bit character, so about 512 KiB must still be sent, roughly 4 seconds at 128 KiB per second.
  // The fixed seed gives the same bytes on every run.
  for (std::mt19937_64 rng(7); noise.size() < (1u << 20);) noise += fmt::format("{:016x}", rng());
  PublishTool(cloud,
              {.version = "3.2.0", .binary = FakeToolScript() + "\n#" + noise + "\n", .bytesPerSecond = 128 << 10});
  enum { ById, WithoutId, ByQuitting };
  // Quitting has to come last: all three rounds share one App and one StopSource, and a stop
  // requested earlier would end the later setups too.
  for (auto way : {ById, WithoutId, ByQuitting}) {
    {
      // Without this the wait below would find the phases of the previous round and cancel before
      // the new setup had begun.
      std::lock_guard lock(mu);
      phases.clear();
    }
    const std::optional<std::string> id = way == WithoutId ? std::nullopt : std::optional<std::string>("slow");
    auto running = std::async(std::launch::async, [&] { return withHost.Setup("", true, id); });
    // Waits for the first progress event. This matters most for the cancel without an id, which is
    // not kept for later and would be lost if it came before the setup.
    for (bool downloading = false; !downloading; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
      std::lock_guard lock(mu);
      downloading = !phases.empty();
    }
    if (way == ByQuitting) quitting.RequestStop();
    else withHost.CancelSetup(id);
    auto stopped = running.get();
    ASSERT_FALSE(stopped) << way;
    EXPECT_EQ(stopped.error().Text, "已取消安装");
    EXPECT_TRUE(ReadFile(bin) == before) << "the earlier tool, as it was";
    // Counts the entries in the folder: only the earlier tool may be there, with no partly
    // downloaded file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / ".local/bin"), {}), 1) << "nothing else";
  }
}

// The page's 取消 during a login: the request ends at once, the earlier session stays, and nothing
// is kept of the cancelled one. A cancel may come before its login (the two calls run side by side).
TEST_F(AppTest, ACancelledLoginEndsAtOnceAndKeepsTheSessionAsItWas) {
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[]})"});
  cloud.Route("/api/v2/whoami", {.body = kWhoami, .delay = std::chrono::seconds(90)});
  // The first login already asked for whoami. If that request stayed on record, AwaitRequest would
  // return at once and the cancel could come before the second login had sent anything.
  cloud.ClearRequests();
  // Login blocks the test thread, so the cancel has to come from another one. The 90 second delay
  // means that the login cannot end through an answer first.
  std::thread canceller([&] {
    ASSERT_TRUE(cloud.AwaitRequest("/api/v2/whoami"));
    app.CancelLogin("l1");
  });
  auto cancelled = app.Login(LoginMode::Key, cloud.Url(), "", kKey, "l1");
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().IsCancelled());
  EXPECT_EQ(cancelled.error().Text, "已取消登录");
  EXPECT_TRUE(app.Spaces()) << "the earlier session is still the current one";

  cloud.ClearRequests();
  // No login with this id exists yet, so the cancel has to be remembered until the login with the
  // same id starts.
  app.CancelLogin("l2");
  auto ahead = app.Login(LoginMode::Password, cloud.Url(), "ann", "secret", "l2");
  ASSERT_FALSE(ahead);
  EXPECT_TRUE(ahead.error().IsCancelled());
  EXPECT_TRUE(cloud.Requests().empty()) << "nothing sent";
  EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "nothing written";
}

// Once the new tool is in place, a cancel (or quitting) stops `orvik join`, and the sentence says
// that orvik is installed and the working folder was not initialised.
TEST_F(AppTest, ACancelDuringJoinSaysTheToolIsInstalled) {
  const std::string record = home / "record";
  ScopedEnv recordTo("FAKE_ORVIK_RECORD", record);
  ScopedEnv hang("FAKE_ORVIK_HANG", "1");
  PublishTool(cloud, {.version = "3.3.0", .binary = FakeToolScript()});
  for (bool byQuitting : {false, true}) {
    // Clears the pid file of the first round; otherwise the second would take it for its own and
    // stop the setup before the tool had been started.
    std::filesystem::remove_all(record);
    std::filesystem::create_directories(record);
    StopSource quitting;
    App withHost(Paths{home.Path()}, {.Platform = {"darwin", "arm64"}}, {.Stopping = quitting.Token()});
    ASSERT_TRUE(withHost.Login(LoginMode::Key, cloud.Url(), "", kKey));
    auto running = std::async(std::launch::async, [&] { return withHost.Setup("", false, "joining"); });
    // The tool writes its pid once it waits.
    while (!std::filesystem::exists(record + "/pid")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (byQuitting) quitting.RequestStop();
    else withHost.CancelSetup("joining");
    auto stopped = running.get();
    ASSERT_FALSE(stopped) << byQuitting;
    EXPECT_EQ(stopped.error().Text, "orvik 已安装，但工作目录没有初始化：初始化已取消") << byQuitting;
    EXPECT_EQ(ReadFile(home / ".local/bin/orvik"), FakeToolScript()) << "the new tool stays";
  }
}

// A cloud that accepts and never answers: each call that waits for it ends once the program quits,
// not at the request's time limit.
TEST_F(AppTest, CallsWaitingForASilentCloudEndWhenTheProgramQuits) {
  // Only the GetStatus case needs the saved login; the other calls use the session from the Login
  // in the loop.
  saveLogin(kKey);
  using Call = std::function<std::optional<Error>(App&)>;
  // Turns results of different types into one shape: no value when the call succeeded, otherwise
  // its error.
  auto error = [](auto r) -> std::optional<Error> { return r ? std::nullopt : std::optional<Error>(r.error()); };
  struct Case {
    const char* why;
    std::string path;  // the request that never gets an answer
    Call call;
  } cases[] = {
      {"GetStatus, with the saved login", "/api/v2/whoami",
       [](App& a) -> std::optional<Error> {
         // GetStatus shows a cancelled request only as a missing session, so the case supplies a
         // Cancelled error itself to pass the check shared by all cases.
         EXPECT_FALSE(a.GetStatus().Session) << "no session, no error";
         return Error{.Kind = ErrorKind::Cancelled};
       }},
      {"Login", "/api/v2/whoami", [&](App& a) { return error(a.Login(LoginMode::Key, cloud.Url(), "", kKey)); }},
      {"Spaces", "/api/v2/ns", [&](App& a) { return error(a.Spaces()); }},
      {"Space", "/api/v2/ns/team/agents/bot/space", [&](App& a) { return error(a.Space("team", "bot")); }},
      {"Item", "/api/v2/ns/team/agents/bot/tasks/t1",
       [&](App& a) { return error(a.Item("team", "bot", "task", "t1")); }},
  };
  for (const auto& c : cases) {
    // Each case gets its own StopSource and App, so the stop of one case does not reach the login
    // of the next.
    StopSource quitting;
    App quittable(Paths{home.Path()}, {.Platform = {"darwin", "arm64"}}, {.Stopping = quitting.Token()});
    ASSERT_TRUE(quittable.Login(LoginMode::Key, cloud.Url(), "", kKey)) << c.why;
    // Drops the whoami request of the login just made, which would otherwise satisfy the wait in
    // the first two cases too early. The silent route is set only after that login, since the
    // login needs an answer from whoami itself.
    cloud.ClearRequests();
    cloud.Route(c.path, {.body = kWhoami, .delay = std::chrono::seconds(90)});
    std::thread quitter([&] {
      ASSERT_TRUE(cloud.AwaitRequest(c.path)) << c.why;
      quitting.RequestStop();
    });
    auto err = c.call(quittable);
    quitter.join();
    // Lets whoami answer again, or the login that opens the next case would wait for the 90
    // seconds.
    cloud.Route(c.path, {.body = kWhoami});
    ASSERT_TRUE(err) << c.why;
    EXPECT_TRUE(err->IsCancelled()) << c.why << ": " << err->Text;
  }
}

// The page sends Setup, then 取消 at once: the two calls run side by side, and the cancel may come
// first. Each setup still ends cancelled, and sends no request.
TEST_F(AppTest, ACancelThatOvertakesItsSetupStillStopsIt) {
  // First the fixed order, with the cancel ahead of its setup, then 20 pairs that race. Whichever
  // call of a pair gets in first, the outcome must be the same sentence.
  PublishTool(cloud, {.binary = FakeToolScript()});
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  cloud.ClearRequests();
  app.CancelSetup("ahead");
  auto ahead = app.Setup("", true, "ahead");
  ASSERT_FALSE(ahead);
  EXPECT_EQ(ahead.error().Text, "已取消安装");
  EXPECT_TRUE(cloud.Requests().empty());
  EXPECT_TRUE(app.Setup("", false, "ahead2")) << "the cancel was for that setup only";
  app.CancelSetup();
  EXPECT_TRUE(app.Setup("", false)) << "an id-less cancel stops only what runs: it is not kept for later";

  constexpr int kSetups = 20;
  std::vector<std::future<Result<SetupResult>>> setups;
  std::vector<std::thread> cancels;
  for (int i = 0; i < kSetups; ++i) {
    const std::string id = "race-" + std::to_string(i);
    // launch::async gives each setup a thread at once; the default policy may put the work off
    // until get(), and then nothing would race. The id is captured by value because it ends with
    // the loop round.
    setups.push_back(std::async(std::launch::async, [this, id] { return app.Setup("", true, id); }));
    cancels.emplace_back([this, id] { app.CancelSetup(id); });
  }
  // Joined before any assertion can leave the test: destroying a std::thread that is still
  // joinable ends the whole program.
  for (auto& t : cancels) t.join();
  for (auto& s : setups) {
    auto r = s.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text, "已取消安装");
  }
}

// All three reading calls must refuse after Logout, with the same sentence, whatever arguments
// they get.
TEST_F(AppTest, LogoutEndsTheSession) {
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  app.Logout();
  EXPECT_EQ(app.Spaces().error().Text, "还没登录");
  EXPECT_EQ(app.Space("a", "b").error().Text, "还没登录");
  EXPECT_EQ(app.Item("a", "b", "doc", "x").error().Text, "还没登录");
  EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "nothing on disk changes";
}

// This App has no hooks for choosing or opening folders, so both calls must return an error
// sentence rather than crash or report success.
TEST_F(AppTest, NativeBitsWithoutAShell) {
  EXPECT_EQ(app.ChooseFolder("/tmp").error().Text, "这里不能弹出选择框，请直接输入路径");
  EXPECT_EQ(app.OpenFolder("/tmp").error().Text, "这里打不开文件夹");
  app.Quit();  // nothing to quit: returns
}

TEST_F(AppTest, TheFolderOpenerGetsAnExistingFolderAsItsOneArgument) {
  const std::string opener = home / "opener", args = opener + ".args";
  // Writes every argument followed by "|" to a file beside the script. One argument a b gives "a
  // b|", while a path split by a shell would give "a|b|", so the text shows both the number of
  // arguments and their exact bytes.
  WriteFile(opener, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\nexit ${OPENER_EXIT:-0}\n");
  ::chmod(opener.c_str(), 0755);
  for (const char* dir : {"path with spaces/; rm -rf x", "proj", "-a", "--version"})
    std::filesystem::create_directories(home / dir);
  WriteFile(home / "file", "");
  // The hook hands the path to the free function OpenFolder with the script as opener, so the test
  // covers App's path handling and the real launch of a process together.
  App withHost(Paths{home.Path()}, {}, {.OpenFolder = [&](const std::string& p) { return OpenFolder(p, opener); }});
  const std::string cwd = std::filesystem::current_path();
  struct Case {
    std::string path;
    std::string opened;  // the opener's one argument; "" when it must not run
    std::string error;
  } cases[] = {
      {home / "path with spaces/; rm -rf x", home / "path with spaces/; rm -rf x", ""},
      {"~/proj", home / "proj", ""},
      // Never read as the opener's options: a folder of that name is opened from the root.
      {"~/-a", home / "-a", ""},
      {home / "--version", home / "--version", ""},
      {".", cwd + "/.", ""},
      {"--version", "", "没有这个文件夹：\"--version\""},
      {"-a", "", "没有这个文件夹：\"-a\""},
      {"", "", "没有这个文件夹：\"\""},
      {"~/missing", "", "没有这个文件夹：\"" + (home / "missing") + "\""},
      {"~/file", "", "不是文件夹：\"" + (home / "file") + "\""},
      {"~/file/x", "", "没有这个文件夹：\"" + (home / "file/x") + "\""},
      {home / "proj" + std::string(1, '\0') + "x", "", "路径里有空字符，无法使用："},
  };
  for (const auto& c : cases) {
    // Removes the record of the previous case, so a file found afterwards was written by this one,
    // and a missing file means that the opener did not run.
    std::filesystem::remove(args);
    auto r = withHost.OpenFolder(c.path);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.path << ": " << r.error().Text;
      EXPECT_EQ(ReadFile(args), c.opened + "|") << c.path << ": one argument, no shell";
    } else {
      ASSERT_FALSE(r) << c.path;
      EXPECT_TRUE(r.error().Text.starts_with(c.error)) << c.path << ": " << r.error().Text;
      EXPECT_FALSE(std::filesystem::exists(args)) << c.path << ": the opener did not run";
    }
  }

  // The script exits with this value, and the failure reaches the caller as an error. The last
  // check calls OpenFolder directly with an opener that does not exist, where the process cannot
  // start at all.
  ScopedEnv exit("OPENER_EXIT", "4");
  EXPECT_EQ(withHost.OpenFolder("~/proj").error().Text, "exit status 4");
  EXPECT_EQ(OpenFolder(home.Path(), home / "missing").error().Text,
            "start " + (home / "missing") + ": No such file or directory");
}

}  // namespace
}  // namespace orvik::test
