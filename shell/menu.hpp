#pragma once
// Menus: text entries with actions, run on a worker when chosen, and separators.
#include <functional>
#include <string>
#include <vector>

#include "native.hpp"

namespace orvik::shell {

struct Application;

struct Menu {
  explicit Menu(Application& a) : app(a) {}
  Application& app;
  std::vector<std::function<void()>> actions;  // by entry index, in the order added
  native::Ptr<native::Menu> native;
};

Menu& CreateMenu(Application& app);
void AddEntry(Menu& menu, const std::string& label, std::function<void()> action);
void AddSeparator(Menu& menu);

// Reported by the backend, on the UI thread.
void MenuChosen(Menu& menu, size_t entry);

}  // namespace orvik::shell
