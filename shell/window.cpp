#include "window.hpp"

#include "application.hpp"
#include "bridge.hpp"

namespace orvik::shell {
namespace {

void answer(Window& w, uint64_t call, Reply reply) {
  auto it = w.calls.find(call);
  if (it == w.calls.end()) return;
  Answer a = std::move(it->second);
  w.calls.erase(it);
  a(std::move(reply));
}

}  // namespace

Window& CreateWindow(Application& app, const WindowSettings& settings) {
  Window& w = app.windows.emplace_back(app, settings);
  const std::string start = std::string(kPageScheme) + "://" + std::string(kPageHost) + settings.StartUrl;
  w.native = native::createWindow(*app.native, w, start);
  if (!settings.Hidden) showWindow(w);
  return w;
}

void Hide(Window& window) {
  RunOnUi(window.app, [&] { hideWindow(window); });
}

void Emit(Window& window, std::string_view name, std::string_view json) {
  std::string script = "document.dispatchEvent(new CustomEvent(\"orvik:event\",{detail:{name:";
  script.append(jsonString(name)).append(",data:").append(json).append("}}))");
  Post(window.app, [&window, script = std::move(script)] { native::evaluate(*window.native, script); });
}

void showWindow(Window& w) {
  native::show(*w.native);
  w.visible = w.everShown = true;
}

void hideWindow(Window& w) {
  // Its dialog goes too: never left waiting behind a hidden window.
  if (w.dialog) native::dismissFolderDialog(*w.native);
  native::hide(*w.native);
  w.visible = false;
}

// The shell keeps its windows, and their pages, as long as it runs: closing only hides.
void CloseRequested(Window& w) { hideWindow(w); }

bool EscapePressed(Window& w) {
  if (!w.settings.HideOnEscape || !w.visible) return false;
  hideWindow(w);
  return true;
}

void FocusLost(Window& w) {
  if (w.settings.HideOnFocusLost && !w.dialog && w.visible) hideWindow(w);
}

void FolderChosen(Window& w, std::string path) {
  if (auto answer = std::exchange(w.dialog, nullptr)) answer(std::move(path));
}

// The one time the page is loaded again: what it showed is lost, but a blank panel would stay blank.
void PageGone(Window& w) { native::reload(*w.native); }

void MessageArrived(Window& w, const PageOrigin& from, std::string request, Answer reply) {
  const Bridge* bridge = w.app.bridge;
  if (!IsOurPage(from)) return reply(std::unexpected("这个页面不能调用 Orvik"));
  if (!bridge) return reply(std::unexpected("Orvik 还没准备好"));
  // The answer stays here, on the UI thread; the worker carries only its number.
  const uint64_t call = ++w.lastCall;
  w.calls.emplace(call, std::move(reply));
  const bool queued = w.app.workers.Submit([&w, bridge, call, request = std::move(request)] {
    Reply response = bridge->Handle(request);
    Post(w.app, [&w, call, response = std::move(response)]() mutable { answer(w, call, std::move(response)); });
  });
  if (!queued) answer(w, call, std::unexpected("Orvik 正在退出"));
}

}  // namespace orvik::shell
