#include "core/pac.hpp"

#include <fmt/format.h>

#include "core/http.hpp"

namespace orvik::http {

Result<std::string> fetchPacText(const std::string& url, std::chrono::milliseconds limit, StopToken stop) {
  // A client of its own for the limit; its requests never ask the proxy rule, which would ask for
  // this very file.
  const Client client(Options{.Timeout = limit});
  auto reply = client.Send({.Url = url, .Cap = kPacCap, .Compressed = true, .Stop = std::move(stop), .Direct = true});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->Status < 200 || reply->Status > 299)
    return std::unexpected(Fail(fmt::format("服务器答复 HTTP {}", reply->Status)));
  if (reply->Cut) return std::unexpected(Fail(fmt::format("文件超过 {} KiB", kPacCap >> 10)));
  if (reply->ReadError) return std::unexpected(std::move(*reply->ReadError));
  return std::move(reply->Body);
}

Result<std::string> PacTexts::get(const std::string& url, std::chrono::milliseconds limit, const StopToken& stop) {
  {
    std::lock_guard lock(mu_);
    if (auto it = texts_.find(url); it != texts_.end() && now_() - it->second.at < kept_) return it->second.text;
  }
  auto text = fetch_(url, limit, stop);
  if (text) {
    std::lock_guard lock(mu_);
    texts_[url] = {*text, now_()};
  }
  return text;
}

}  // namespace orvik::http
