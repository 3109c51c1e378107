#pragma once
// Menus: text entries with actions, run on a worker when chosen, and separators.
#include <functional>
#include <string>
#include <vector>

#include "shell/events.hpp"
#include "shell/native.hpp"

namespace orvik::shell {

class AppContext;

class Menu {
 public:
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // UI thread. `action` runs on a worker when the entry is chosen.
  void AddEntry(const std::string& label, std::function<void()> action);
  void AddSeparator();

 private:
  friend class AppContext;
  friend class MenuEvents;
  friend class TrayItem;
  explicit Menu(AppContext& ctx) : ctx_(ctx) {}

  void chosen(size_t entry);

  AppContext& ctx_;
  std::vector<std::function<void()>> actions_;  // by entry index, in the order added
  native::Ptr<native::Menu> native_;
};

}  // namespace orvik::shell
