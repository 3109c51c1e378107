#include "shell/menu.hpp"

#include "shell/native.hpp"
#include "shell/registry.hpp"

namespace orvik::shell {

Menu::Menu(Registry& app, native::Ptr<native::Menu> native) : app_(app), ui_(app.ui()), native_(std::move(native)) {}

void Menu::AddEntry(const std::string& label, std::function<void()> action) {
  ui_.step([&] {
    actions_.push_back(std::move(action));
    native::addEntry(*native_, label, actions_.size() - 1);
  });
}

void Menu::AddSeparator() {
  ui_.step([&] { native::addSeparator(*native_); });
}

// Once quitting has begun the pool takes no work: the action is dropped.
void Menu::chosen(size_t entry) {
  if (entry < actions_.size()) app_.workers().Submit(actions_[entry]);
}

}  // namespace orvik::shell
