#pragma once
// Where an absolute URL sends a request, as libcurl reads it; and the one rule for where a redirect
// may take it.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvik::http {

struct UrlTarget {
  std::string Scheme, Host, Port;  // scheme and host in lower case (an IPv6 host in brackets); the
                                   // scheme's own port when none is written; "" for a missing part
  std::string Zone;                // an IPv6 host's zone id, as written ("eth0" of "[fe80::1%25eth0]")
  bool UserInfo = false;           // a user name or password written before the host ("@" alone too)
  bool Query = false;              // a "?" after the path, even with nothing after it
  bool Fragment = false;           // a "#", even with nothing after it
};

// The one reader of a URL, any scheme. Nothing when `url` does not parse, holds a NUL (libcurl would
// read only what comes before it), or would be read otherwise than it is written: libcurl takes one
// or three slashes for two ("https:///x" goes to the host x), but as written the host comes right
// after the two.
std::optional<UrlTarget> ParseUrl(std::string_view url);
// Whether a host (as ParseUrl gives it, an IPv6 address with or without brackets) is surely this
// machine: 127.0.0.0/8, ::1, ::ffff:127.0.0.0/104 (IPv4 mapped), or the name localhost.
bool IsThisMachine(std::string_view host);
// scheme://host:port of `url` (an IPv6 zone id kept in the host: "[fe80::1%25eth0]"); "" when it
// does not parse.
std::string OriginOf(std::string_view url);

// One request of a chain of redirects: where it goes, how, and with what body.
struct Hop {
  std::string Url;
  std::string Method;
  std::string_view Body;  // sent when not empty
};

// 301, 302, 303, 307 and 308: the statuses followed.
bool IsRedirect(long status);
// The request after `from` was answered `status` with a redirect to `target` (absolute: libcurl's
// own reading of the Location): http and https only, never from https down to http; after 301,
// 302 and 303 a GET without the body; after 307 and 308 the same method and body, and a body only
// ever to `home`, the origin it was first sent to. A hop that may not be made is a Redirect error.
Result<Hop> NextHop(const Hop& from, long status, std::string_view target, std::string_view home);

}  // namespace orvik::http
