#pragma once
// Menus: text entries with actions, run on a worker when chosen, and separators.
#include <functional>
#include <string>
#include <vector>

#include "shell/events.hpp"
#include "shell/native_handle.hpp"

namespace orvik::shell {

class Registry;
class UiThread;

class Menu {
 public:
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // UI thread. `action` runs on a worker when the entry is chosen.
  void AddEntry(const std::string& label, std::function<void()> action);
  void AddSeparator();
  // The backend's menu, for the status-bar item that opens it and the self-check's probe.
  native::Menu& Native() const { return *native_; }

 private:
  friend class Registry;
  friend class MenuEvents;
  Menu(Registry& app, native::Ptr<native::Menu> native);

  void chosen(size_t entry);

  Registry& app_;
  UiThread& ui_;
  std::vector<std::function<void()>> actions_;  // by entry index, in the order added
  native::Ptr<native::Menu> native_;
};

}  // namespace orvik::shell
