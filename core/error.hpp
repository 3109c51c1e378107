#pragma once
// One error type for the whole client: a finished sentence for the user, plus what callers branch on.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace orvik {

enum class ErrorKind {
  Message,      // a finished sentence, possibly wrapping a cause
  Api,          // the cloud answered with a status that is not a success
  Credentials,  // the one shared "rejected credentials" error
  Cancelled,    // the caller asked a long operation to stop (control.hpp)
};

// What kind of transport failure an error is, kept beside its text so that callers and tests
// branch on the kind, not on the transport's words.
enum class NetFailure {
  None,
  TimedOut,      // the request's time limit ran out
  Tls,           // handshake or certificate verification
  Refused,       // nobody listening
  NameNotFound,  // the host name does not resolve
  Proxy,         // the proxy could not be reached or refused the tunnel
  Redirect,      // a redirect that may not be followed
  Broken,        // the reply broke off, or is no HTTP or no coding libcurl can undo
  Unsafe,        // this libcurl cannot be set up safely: nothing was sent
  Other,
};

// The cloud's HTTP status and what it said (or a fixed text for some statuses).
struct APIError {
  int Status = 0;
  std::string Message;
};

struct Error {
  ErrorKind Kind = ErrorKind::Message;
  std::string Text;                    // what the user sees, unchanged
  APIError Api;                        // set when Kind == Api
  int Errno = 0;                       // the system's error number, for file and process failures
  NetFailure Net = NetFailure::None;   // for transport failures, and errors that wrap one
  int NetCode = 0;                     // the transport library's own code (CURLcode) beside it
  std::shared_ptr<const Error> Cause;  // the wrapped error, when Text ends with its text

  bool IsApi() const { return Kind == ErrorKind::Api; }
  bool IsCredentials() const { return Kind == ErrorKind::Credentials; }
  bool IsCancelled() const { return Kind == ErrorKind::Cancelled; }
};

template <class T>
using Result = std::expected<T, Error>;

// A plain sentence.
Error Fail(std::string text);
// `prefix` followed by the cause's text; the cause stays reachable, and its transport kind is kept.
Error Wrap(std::string_view prefix, Error cause);
// "云端返回 %d：%s".
Error MakeAPIError(int status, std::string message);
// "请求已取消": a request, or the work on its reply, stopped at its caller's word.
Error RequestCancelled();
// The shared error for rejected credentials.
const Error& CredentialsError();
// A failed system call on a path, in the platform's own words: "open /x/y: Permission denied".
Error SystemError(std::string_view op, std::string_view path, int err);

}  // namespace orvik
