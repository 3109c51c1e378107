#pragma once
// An HTTPS stand-in for the Orvik cloud, on 127.0.0.1 with a CA of its own, for tests in the same
// process and for the `fake-cloud` program. It knows keys and users, answers whoami and device
// login itself, serves every other answer from a table of routes, and records every request.
#include <chrono>

#include "tests/fake_cloud/certs.hpp"
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Location
  std::chrono::milliseconds delay{0};                        // before the headers go out
  int together = 0;                                          // held until this many asked for it (30 s at most)
  bool cutMidBody = false;                                   // half the body, then the connection drops
  std::chrono::milliseconds trickle{0};                      // one byte of the body per this interval
  size_t bytesPerSecond = 0;                                 // the body at about this rate (0: at once)
  bool endless = false;                                      // a chunked body that never ends
};

// The server's certificate: by default issued by the cloud's own CA for 127.0.0.1 and localhost.
struct CloudCert {
  CertOptions options;
  bool selfSigned = false;
};

struct Recorded {
  std::string method;
  std::string target;                               // path and query exactly as sent
  std::string path;                                 // target without the query
  std::string query;                                // after "?", as sent
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  int remotePort = 0;  // the client's end of the connection: the same port, the same connection

  bool Has(const std::string& header) const;
  std::string Header(const std::string& header) const;
};

class FakeCloud {
 public:
  explicit FakeCloud(int port = 0, const CloudCert& cert = {});  // port 0: any free port
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  std::string Url() const;  // https://127.0.0.1:PORT
  int Port() const { return port_; }
  const std::string& CaFile() const;  // PEM of the CA that signed the server

  // A key the cloud accepts, with the whoami reply it gives for it.
  void AddKey(const std::string& key, const std::string& whoami);
  // A user whose password login issues `key`.
  void AddUser(const std::string& username, const std::string& password, const std::string& key);
  // A fixed answer for a path ("/api/v2/ns") or a path with query ("...docs?raw=1&path=a"); the
  // full target is looked up first. A route on /device/login or /api/v2/whoami replaces the built-in one.
  void Route(const std::string& target, Reply reply);
  // The same, only for requests that carry `key`; looked up before the routes for everyone.
  void RouteFor(const std::string& key, const std::string& target, Reply reply);

  std::vector<Recorded> Requests() const;
  std::vector<Recorded> RequestsTo(const std::string& path) const;
  void ClearRequests();
  // Blocks until a request for `path` has arrived (false if none came within `limit`).
  bool AwaitRequest(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
  // The most requests the cloud was answering at one time.
  int PeakInFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace orvik::test
