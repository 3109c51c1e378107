#pragma once
// The development server serving a real panel service in this process, with a home of its own.
#include "service/app.hpp"
#include "service/app_bridge.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/panel-dev/dev_server.hpp"

namespace orvik::test {

struct PanelDev {
  PanelDev() {
    server.Serve(bridge);
    server.Start();
  }
  TempDir home;
  App app{Paths{home.Path()}};
  page::Bridge bridge = BindApp(app);
  tools::DevServer server;
};

}  // namespace orvik::test
