#pragma once
// A fake cloud over real HTTPS, trusted through SSL_CERT_FILE, with one known member, and a
// fresh home folder.
#include <gtest/gtest.h>

#include "core/login.hpp"
#include "tests/fake_cloud/fake_cloud.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace orvik::test {

inline constexpr const char* kKey = "kyvk_test_0123456789abcdef";
inline constexpr const char* kWhoami =
    R"({"member":"ann","default":{"ns":"ann","agent":"main"},"agents":[{"ns":"ann","agent":"main"},{"ns":"team","agent":"bot"}]})";

class CloudTest : public ::testing::Test {
 protected:
  CloudTest() { cloud.AddKey(kKey, kWhoami); }

  // A session for the known member, with the login's own requests forgotten.
  SessionPtr login(http::Options options = {}) {
    auto s = LoginWithKey(cloud.Url(), kKey, options);
    EXPECT_TRUE(s) << s.error().Text;
    cloud.ClearRequests();
    return s ? *s : nullptr;
  }

  NoProxyEnv noProxy;
  FakeCloud cloud;
  ScopedEnv trust{"SSL_CERT_FILE", cloud.CaFile()};
  TempDir home;
};

}  // namespace orvik::test
