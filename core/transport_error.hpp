#pragma once
// How a request that got no reply is told: its kind, a sentence for the member (a proxy's failure
// as the proxy's, naming where it was set), and libcurl's own words in brackets after it, with no
// password in them.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/proxy.hpp"

namespace orvik::http {

Error netError(NetFailure kind, CURLcode rc, std::string text);
// What a kind of failure means, for the member.
std::string_view sentence(NetFailure kind);

// libcurl's words for a failure (its error buffer, else its code's text) with the user part of every
// URL in them masked, and that of `proxy` when it holds a password, however libcurl quotes it.
std::string libcurlWords(CURLcode rc, const char* errbuf, std::string_view proxy);

// What one hop's transfer ended in.
struct HopFailure {
  CURLcode Code = CURLE_OK;
  std::string Words;       // libcurlWords
  long ConnectStatus = 0;  // the proxy's answer to CONNECT; 0 when none came
  bool Tunnelled = false;  // the hop was to go through the proxy by CONNECT
};

// A hop that ended before its reply's whole head came: the proxy's failure when it was the proxy's,
// with `proxy`'s note. libcurl's CURLE_WRITE_ERROR is taken for its own decoding's: the refusals of
// the request's callbacks are told apart before.
Error transportError(const HopFailure& failure, const ProxyChoice& proxy);
// A body that broke off after a whole head.
Error readError(const HopFailure& failure);
// A refusal by the proxy itself, its status told in words (407 asks for the proxy's own password).
Error proxyRefused(long status, const ProxyChoice& proxy, CURLcode rc, std::string_view words);
// A proxy libcurl cannot be given: not a URL, or of a scheme it does not speak. Nothing is sent.
std::optional<Error> unusableProxy(const ProxyChoice& proxy);

}  // namespace orvik::http
