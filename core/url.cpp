#include "url.hpp"

#include <curl/curl.h>

#include "handle.hpp"
#include "text.hpp"

namespace orvik::http {

std::optional<UrlTarget> ParseUrl(std::string_view url, std::string_view relative) {
  Handle<CURLU, curl_url_cleanup> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (!relative.empty() && curl_url_set(u.get(), CURLUPART_URL, std::string(relative).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart what, unsigned flags) -> std::string {
    char* v = nullptr;
    if (curl_url_get(u.get(), what, &v, flags) != CURLUE_OK) return "";
    std::string s = v;
    curl_free(v);
    return s;
  };
  return UrlTarget{asciiLower(part(CURLUPART_SCHEME, 0)), asciiLower(part(CURLUPART_HOST, 0)),
                   part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

}  // namespace orvik::http
