#include "shell/menu.hpp"

#include "shell/app_context.hpp"

namespace orvik::shell {

void Menu::AddEntry(const std::string& label, std::function<void()> action) {
  ctx_.step([&] {
    actions_.push_back(std::move(action));
    native::addEntry(*native_, label, actions_.size() - 1);
  });
}

void Menu::AddSeparator() {
  ctx_.step([&] { native::addSeparator(*native_); });
}

// Once quitting has begun the pool takes no work: the action is dropped.
void Menu::chosen(size_t entry) {
  if (entry < actions_.size()) ctx_.workers().Submit(actions_[entry]);
}

}  // namespace orvik::shell
