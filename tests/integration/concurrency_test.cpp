/*
 * Drives an App from many threads against the fake cloud, through the development server's HTTP
 * and by direct calls. One test makes the cloud hold its replies until all calls are in, which
 * shows that they overlap; another compares client ports to see a connection reused; the last
 * mixes logins, logouts and queries on one App.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "core/spaces.hpp"
#include "service/app.hpp"
#include "service/app_bridge.hpp"
#include "tests/integration/cloud_fixture.hpp"
#include "tools/panel-dev/dev_server.hpp"

namespace orvik::test {
namespace {

using Concurrency = CloudTest;

TEST_F(Concurrency, CallsReachTheCloudTogether) {
  App app(Paths{home.Path()}, {.Platform = {"darwin", "arm64"}});
  page::Bridge bridge = BindApp(app);
  tools::DevServer server;
  server.Serve(bridge);
  server.Start();
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  // The cloud holds every request until all of them have arrived: none may wait for another.
  constexpr int kCalls = 32;
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[]})", .together = kCalls});

  std::atomic<int> ok{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i)
    callers.emplace_back([&] {
      // Each thread has a client, and so a connection, of its own; calls queued on a shared one
      // could not all be at the cloud together.
      httplib::Client client("127.0.0.1", server.Port());
      // No reply comes before the last call has arrived, so the wait is generous but still ends if
      // some call never gets through.
      client.set_read_timeout(30);
      auto res = client.Post("/_shell/call", {{"X-Orvik-Token", server.Token()}},
                             R"({"name":"orvik.App.Spaces","args":[]})", "application/json");
      if (res && res->body == R"({"result":[]})") ++ok;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok, kCalls);
  EXPECT_EQ(cloud.PeakInFlight(), kCalls);
}

// Each request runs on a transfer handle of its own; idle handles keep their connections for the next.
TEST_F(Concurrency, ConnectionsAreReusedOneRequestAtATime) {
  auto s = login();
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[]})"});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Namespaces(*s));
  auto sent = cloud.RequestsTo("/api/v2/ns");
  ASSERT_EQ(sent.size(), 3u);
  // The same client port on successive requests means the same TCP connection.
  EXPECT_EQ(sent[0].remotePort, sent[1].remotePort);
  EXPECT_EQ(sent[1].remotePort, sent[2].remotePort);
}

// Run under ThreadSanitizer in CI: the session slot is the only shared state.
TEST_F(Concurrency, LoginLogoutAndQueriesRace) {
  App app(Paths{home.Path()}, {.Platform = {"darwin", "arm64"}});
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[{"ns":"ann","kind":"personal","agents":["main"]}]})"});
  std::atomic<int> answered{0}, notLoggedIn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        // Thread 0 logs in, thread 1 logs out, and threads 2 and 3 query, 15 times each.
        if (t == 0) {
          ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
        } else if (t == 1) {
          app.Logout();
        } else if (auto list = app.Spaces()) {
          EXPECT_EQ(list->size(), 1u);
          ++answered;
        } else {
          // A logout may land before or during a query; this is the one error accepted for it.
          EXPECT_EQ(list.error().Text, "还没登录");
          ++notLoggedIn;
        }
      }
    });
  for (auto& t : threads) t.join();
  // Two querying threads of 15 rounds give 30 answers; how they split depends on timing, so only
  // the sum is checked.
  EXPECT_EQ(answered + notLoggedIn, 30);
}

}  // namespace
}  // namespace orvik::test
