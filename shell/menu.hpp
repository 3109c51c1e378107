#pragma once
// Menus: text entries with actions, run on a worker when chosen, and separators.
#include <functional>
#include <string>
#include <vector>

#include "events.hpp"
#include "native.hpp"

namespace orvik::shell {

class Application;

class Menu {
 public:
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // UI thread. `action` runs on a worker when the entry is chosen.
  void AddEntry(const std::string& label, std::function<void()> action);
  void AddSeparator();

 private:
  friend class Application;
  friend class MenuEvents;
  friend class TrayItem;
  explicit Menu(Application& app) : app_(app) {}

  void chosen(size_t entry);

  Application& app_;
  std::vector<std::function<void()>> actions_;  // by entry index, in the order added
  native::Ptr<native::Menu> native_;
};

}  // namespace orvik::shell
