#pragma once
// A listening socket that only this machine can reach.

namespace orvik::tools {

// Listens on 127.0.0.1:port (0: a free one, which goes to `port`); -1 on failure.
int ListenLoopback(int& port);

}  // namespace orvik::tools
