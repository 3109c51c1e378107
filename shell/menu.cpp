#include "menu.hpp"

#include "application.hpp"

namespace orvik::shell {

Menu& CreateMenu(Application& app) {
  Menu& menu = app.menus.emplace_back(app);
  menu.native = native::createMenu(*app.native, menu);
  return menu;
}

void AddEntry(Menu& menu, const std::string& label, std::function<void()> action) {
  menu.actions.push_back(std::move(action));
  native::addEntry(*menu.native, label, menu.actions.size() - 1);
}

void AddSeparator(Menu& menu) { native::addSeparator(*menu.native); }

void MenuChosen(Menu& menu, size_t entry) {
  if (entry < menu.actions.size()) menu.app.workers.Submit(menu.actions[entry]);
}

}  // namespace orvik::shell
