#pragma once
// The development panel server: the embedded page, the runtime module and the bridge over HTTP on
// 127.0.0.1, for a browser. It holds up against other local processes: the page and the calls are
// answered only when Host (and Origin, when sent) name this server; the calls and the event stream
// only with the server's token in the X-Orvik-Token header (the page keeps it in its tab, never in
// a cookie). The token is checked before any body is read; heads, bodies and connections are
// capped; codings and ranges are refused or ignored.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "page/bridge.hpp"
#include "service/host.hpp"

namespace orvik::tools {

// Connections for calls, each with a thread of its own (door.hpp: only those whose request carried
// the token; every other connection waits at the door without one). Past the cap, the oldest that
// waits for its next request is closed to make room.
inline constexpr size_t kMaxConnections = 64;
// Such a connection waits this long for its next request: the page's browser goes on using it
// rather than opening another, which a crowd at the door could hold up.
inline constexpr std::chrono::seconds kKeptIdle{60};
// Event streams, each with a thread of its own as well, counted apart (a stream holds its thread for
// as long as its page is open): past the cap, the oldest stream is closed to make room.
inline constexpr size_t kMaxStreams = 8;
// Each reply (and each event) is sent in whole within this, or dropped with its connection.
inline constexpr std::chrono::milliseconds kReplyLimit{10'000};

class DevServer {
 public:
  // Binds 127.0.0.1:port (0: a free port) at once; Serve(), then Start() or Run().
  explicit DevServer(int port = 0, std::chrono::milliseconds replyLimit = kReplyLimit);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // What the service behind the page may use here: the folder opener, events to the page, and a
  // token stopped when the server stops.
  orvik::Host Host();
  // The service whose methods the page calls. Set once, before Start() or Run().
  void Serve(const page::Bridge& bridge);
  // One event to every page listening (fire and forget).
  void Emit(std::string_view name, std::string_view json);

  int Port() const;
  const std::string& Token() const;
  std::string PageUrl() const;  // http://127.0.0.1:PORT/?token=TOKEN

  void Run();    // serves until Stop()
  void Start();  // serves on a thread of its own
  void Stop();   // from any thread; ends every connection

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvik::tools
