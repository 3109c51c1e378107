/*
 * Builds the errors that failing calls return. Each helper fills in the text and the fields its
 * own case needs; the rest keep their defaults.
 */
#include "core/error.hpp"

#include <cstring>
#include <fmt/format.h>

namespace orvik {

Error Fail(std::string text) { return Error{.Text = std::move(text)}; }

Error Wrap(std::string_view prefix, Error cause) {
  // Reads the cause before the next line moves it away. Kind and Errno are not carried over:
  // wrapping an Api error gives a Message, so IsApi() is false except on Cause.
  Error e{.Text = fmt::format("{}{}", prefix, cause.Text), .Net = cause.Net, .NetCode = cause.NetCode};
  e.Cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error MakeAPIError(int status, std::string message) {
  return Error{.Kind = ErrorKind::Api,
               .Text = fmt::format("云端返回 {}：{}", status, message),
               .Api = {status, std::move(message)}};
}

Error RequestCancelled() { return Error{.Kind = ErrorKind::Cancelled, .Text = "请求已取消"}; }

const Error& CredentialsError() {
  static const Error e{.Kind = ErrorKind::Credentials, .Text = "用户名、密码或 apikey 不对"};
  return e;
}

Error SystemError(std::string_view op, std::string_view path, int err) {
  return Error{.Text = fmt::format("{} {}: {}", op, path, std::strerror(err)), .Errno = err};
}

}  // namespace orvik
