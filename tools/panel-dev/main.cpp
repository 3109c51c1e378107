// orvik-panel-dev: the panel page and its bridge for a browser, on 127.0.0.1.
//   orvik-panel-dev [--home DIR] [--target OS/ARCH] [--port N] [--default-server URL]
// The first line printed is the page's address, token included. --default-server is a development
// cloud that stands in for the built-in server: the page is told it is the built-in one, and a
// login with no server goes there.
// SIGINT and SIGTERM stop it the way the program quits: running setups are asked to stop and
// leave nothing of theirs behind before it ends.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "core/paths.hpp"
#include "service/app.hpp"
#include "service/app_bridge.hpp"
#include "tools/panel-dev/dev_server.hpp"

namespace {

int usage() {
  std::cerr << "usage: orvik-panel-dev [--home DIR] [--target OS/ARCH] [--port N] [--default-server URL]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home = orvik::UserHome(), target, os, arch, defaultServer;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--home") home = argv[++i];
    else if (arg == "--target") target = argv[++i];
    else if (arg == "--port") port = std::atoi(argv[++i]);
    else if (arg == "--default-server") defaultServer = argv[++i];
    else return usage();
  }
  orvik::AppOptions options{.DefaultServer = defaultServer};
  if (!target.empty()) {
    auto slash = target.find('/');
    if (slash == std::string::npos) return usage();
    os = target.substr(0, slash);
    arch = target.substr(slash + 1);
    options.Platform = {os, arch};
  }
  // Taken by sigwait below only: blocked before any thread starts, so that every thread inherits
  // the mask. (Spawned programs start with none blocked.)
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  try {
    orvik::tools::DevServer server(port);
    orvik::App app(orvik::Paths{home}, options, server.Host());
    const orvik::page::Bridge bridge = orvik::BindApp(app);
    server.Serve(bridge);
    std::cout << "panel: " << server.PageUrl() << std::endl;
    server.Start();
    int signal = 0;
    sigwait(&quit, &signal);
    server.Stop();  // the setups running are stopped and waited for
  } catch (const std::exception& e) {
    std::cerr << "orvik-panel-dev: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
