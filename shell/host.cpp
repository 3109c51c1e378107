#include "host.hpp"

#include "application.hpp"

namespace orvik::shell {

Host HostFor(Application& app, Window& panel) {
  return {
      .ChooseFolder = [&panel](const FolderDialog& d) { return panel.ChooseFolder(d); },
      .OpenFolder = [](const std::string& path) { return OpenFolder(path); },
      .Quit = [&app] { app.Quit(); },
      .Running = [&app] { return app.Running(); },
      .HoldActivity = [&app](const std::string& reason) { return app.HoldActivity(reason); },
      .Stopping = app.Stopping(),
      .Emit = [&panel](std::string_view name, std::string_view json) { panel.Emit(name, json); },
  };
}

}  // namespace orvik::shell
