#pragma once
// The three ways to a session: a typed key, user name and password, or the saved login.
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/session.hpp"
#include "core/stop.hpp"

namespace orvik {

// Each ends its requests at once when `stop` is requested, with a cancelled error.
Result<SessionPtr> LoginWithKey(std::string_view server, std::string_view key, const http::Options& options = {},
                                StopToken stop = {});
// An empty label means deviceLabel().
Result<SessionPtr> LoginWithPassword(std::string_view server, std::string_view username, std::string_view password,
                                     std::string_view label, const http::Options& options = {}, StopToken stop = {});
// The login saved in home/.config/kyv/orvik.json, with the key from its key file.
Result<SessionPtr> LoadSaved(std::string_view home, const http::Options& options = {}, StopToken stop = {});

// "desktop-" + the host name (at most 40 bytes of it), or "desktop-mac" without one.
std::string deviceLabel();
std::string labelForHost(std::string_view host);
// A key file's content without blanks and a leading "Authorization:" and "Bearer".
std::string cleanKeyFile(std::string_view content);

}  // namespace orvik
