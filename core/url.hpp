#pragma once
// Where an absolute URL sends a request, as libcurl reads it.
#include <optional>
#include <string>
#include <string_view>

namespace orvik::http {

struct UrlTarget {
  std::string Scheme, Host, Port;  // scheme and host in lower case (an IPv6 host in brackets); the
                                   // scheme's own port when none is written; "" for a missing part
};

// `url`, with `relative` (a redirect's Location, say) resolved against it when given; nothing when
// it does not parse.
std::optional<UrlTarget> ParseUrl(std::string_view url, std::string_view relative = {});

}  // namespace orvik::http
