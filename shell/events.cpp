/*
 * Turns what a backend reports into steps of the core. An event handle goes through
 * UiSteps::Raise, which runs the handler by way of Run() when depth_ is 0 and otherwise puts it at
 * the back of waiting_; settle() drains that queue first and outside_ after it. Events about a
 * window, tray item or menu carry an index, and the record is looked up in the Registry when the
 * handler runs. The handles hold UiSteps by shared pointer, so they can still be called after
 * Close() has cleared app_, and then reach nothing.
 */
#include "shell/events.hpp"

#include "shell/registry.hpp"

namespace orvik::shell {

Answer::~Answer() {
  if (send_) send_(std::unexpected(std::string(kQuittingText)));
}

// Emptying send_ before the call makes a second answer do nothing and leaves the destructor
// nothing to send.
void Answer::operator()(page::Reply reply) {
  if (auto send = std::exchange(send_, nullptr)) send(std::move(reply));
}

void UiSteps::Raise(std::function<void(Registry&)> handle) {
  if (!app_) return;
  app_->ui().checkOn();
  if (depth_ > 0) return waiting_.push_back(std::move(handle));
  Run([&] { handle(*app_); });
}

// Makes the call without Run(), so with no step under way an event it sets off is handled at once
// instead of queued.
void UiSteps::Outside(std::function<void(Registry&)> call) {
  if (!app_) return;
  app_->ui().checkOn();
  if (depth_ > 0) return outside_.push_back(std::move(call));
  call(*app_);
}

void UiSteps::Close() {
  // Cleared before the queues, so that anything raised while their closures are destroyed is
  // dropped.
  app_ = nullptr;
  waiting_.clear();
  outside_.clear();
}

void UiSteps::settle() {
  while (app_ && !waiting_.empty()) {
    // Taken off the queue before it runs, as a handler may add to the queue or lead to Close(),
    // which clears it; app_ is checked again each round for the same reason.
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    Run([&] { next(*app_); });
  }
  while (app_ && !outside_.empty()) {
    auto call = std::move(outside_.front());
    outside_.pop_front();
    call(*app_);
  }
}

void AppEvents::Launched() const {
  steps_->Raise([](Registry& app) { app.launched(); });
}

void AppEvents::Reopened() const {
  steps_->Raise([](Registry& app) { app.reopened(); });
}

void AppEvents::QuitRequested() const {
  steps_->Raise([](Registry& app) { app.quit(); });
}

void AppEvents::Woken() const {
  steps_->Raise([](Registry& app) { app.ui().woken(); });
}

namespace {

// The event for the index'th record of its kind, if it is still there when the event runs.
template <class Record, class Handle>
void raiseFor(UiSteps& steps, Record* (Registry::*find)(size_t), size_t index, Handle handle) {
  steps.Raise([find, index, handle = std::move(handle)](Registry& app) mutable {
    if (Record* r = (app.*find)(index)) handle(*r);
  });
}

}  // namespace

void WindowEvents::CloseRequested() const {
  raiseFor(*steps_, &Registry::window, index_, [](Window& w) { w.closeRequested(); });
}

// The key must be taken or passed on now; hiding may have to wait for the running step.
bool WindowEvents::EscapePressed() const {
  Registry* app = steps_->Live();
  if (!app) return false;
  app->ui().checkOn();
  Window* w = app->window(index_);
  if (!w || !w->takesEscape()) return false;
  raiseFor(*steps_, &Registry::window, index_, [](Window& w) { w.escapePressed(); });
  return true;
}

void WindowEvents::FocusGained() const {
  raiseFor(*steps_, &Registry::window, index_, [](Window& w) { w.focusGained(); });
}

void WindowEvents::FocusLost() const {
  raiseFor(*steps_, &Registry::window, index_, [](Window& w) { w.focusLost(); });
}

void WindowEvents::FolderChosen(std::string path) const {
  raiseFor(*steps_, &Registry::window, index_,
           [path = std::move(path)](Window& w) mutable { w.folderChosen(std::move(path)); });
}

void WindowEvents::PageLoaded() const {
  raiseFor(*steps_, &Registry::window, index_, [](Window& w) { w.pageLoaded(); });
}

void WindowEvents::PageGone() const {
  raiseFor(*steps_, &Registry::window, index_, [](Window& w) { w.pageGone(); });
}

void WindowEvents::MessageArrived(const page::PageOrigin& from, std::string request, Answer answer) const {
  // The origin's text belongs to the caller: judged now. The answer goes with the event, so that a
  // dropped event still answers the page.
  auto shared = std::make_shared<Answer>(std::move(answer));
  // std::function needs a copyable closure and Answer can only be moved, hence the shared pointer.
  raiseFor(*steps_, &Registry::window, index_,
           [ours = page::IsOurPage(from), request = std::move(request), shared](Window& w) mutable {
             w.messageArrived(ours, std::move(request), std::move(*shared));
           });
}

void TrayEvents::Clicked(MouseButton button) const {
  raiseFor(*steps_, &Registry::tray, index_, [button](TrayItem& t) { t.clicked(button); });
}

void MenuEvents::Chosen(size_t entry) const {
  raiseFor(*steps_, &Registry::menu, index_, [entry](Menu& m) { m.chosen(entry); });
}

}  // namespace orvik::shell
