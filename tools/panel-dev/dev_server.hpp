#pragma once
// The development panel server: the embedded page, the runtime module and the bridge over HTTP on
// 127.0.0.1, for a browser. The bridge answers only requests that carry the server's token (header
// X-Orvik-Token, or the cookie set when the page is opened with ?token=) and name this server in
// Host (and Origin, when sent); anything else gets 403.
#include <memory>
#include <string>

#include "bridge.hpp"
#include "host.hpp"

namespace orvik::tools {

class DevServer {
 public:
  // Binds 127.0.0.1:port (0: a free port) at once; Serve(), then Start() or Run().
  explicit DevServer(int port = 0);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // What the service behind the page may use here: the folder opener, nothing else.
  shell::Host Host() const;
  // The service whose methods the page calls. Set once, before Start() or Run().
  void Serve(const shell::Bridge& bridge);

  int Port() const;
  const std::string& Token() const;
  std::string PageUrl() const;  // http://127.0.0.1:PORT/?token=TOKEN

  void Run();    // serves until Stop()
  void Start();  // serves on a thread of its own
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvik::tools
