#include "tests/self_check/page_link.hpp"

#include "tests/support/page_mark.hpp"

namespace orvik::check {

void PageLink::Bind(page::Bridge& bridge) {
  test::BindMark(bridge, "orvik.Check.Mark",
                 [this](std::string_view what, Clock::time_point at) { Mark(std::string(what), at); });
  bridge.Add("orvik.Check.Done", [this](page::Arguments args, const Sink&) -> page::Reply {
    auto text = page::ArgText("orvik.Check.Done", args, 0);
    if (!text) return std::unexpected(text.error());
    const auto answer = nlohmann::json::parse(*text, nullptr, false);
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer())
      return std::unexpected("orvik.Check.Done 的参数不是一个答复");
    {
      std::lock_guard lock(mu_);
      answers_[answer["id"].get<int>()] = {.Ok = answer.value("ok", false),
                                           .Result = answer.value("result", nlohmann::json()),
                                           .Error = answer.value("error", ""),
                                           .Ms = answer.value("ms", 0.0)};
    }
    cv_.notify_all();
    return "{}";
  });
}

void PageLink::Mark(const std::string& what, Clock::time_point at) {
  {
    std::lock_guard lock(mu_);
    marks_.emplace(what, at);
  }
  cv_.notify_all();
}

// With `lock` held on entry and return; a stop wakes the wait.
template <class Ready>
bool PageLink::await(Ready ready, std::chrono::milliseconds limit, const StopToken& stop,
                     std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  StopCallback wake(stop, [this] {
    std::lock_guard woken(mu_);
    cv_.notify_all();
  });
  lock.lock();
  return cv_.wait_for(lock, limit, [&] { return ready() || stop.StopRequested(); }) && ready();
}

std::optional<Clock::time_point> PageLink::AwaitMark(const std::string& what, std::chrono::milliseconds limit,
                                                     const StopToken& stop) {
  std::unique_lock lock(mu_);
  if (!await([&] { return marks_.contains(what); }, limit, stop, lock)) return std::nullopt;
  return marks_.at(what);
}

int PageLink::send(shell::Window& panel, const std::string& method, nlohmann::json args) {
  int id = 0;
  {
    std::lock_guard lock(mu_);
    id = ++lastCall_;
  }
  panel.Emit("check.call", nlohmann::json{{"id", id}, {"method", method}, {"args", std::move(args)}}.dump());
  return id;
}

std::optional<PageAnswer> PageLink::Call(shell::Window& panel, const std::string& method, nlohmann::json args,
                                         std::chrono::milliseconds limit, const StopToken& stop) {
  const int id = send(panel, method, std::move(args));
  std::unique_lock lock(mu_);
  if (!await([&] { return answers_.contains(id); }, limit, stop, lock)) return std::nullopt;
  return std::move(answers_.extract(id).mapped());
}

std::string PageLink::Start(shell::Window& panel, const std::string& method, nlohmann::json args) {
  return "call " + std::to_string(send(panel, method, std::move(args)));
}

}  // namespace orvik::check
