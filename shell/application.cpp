#include "shell/application.hpp"

#include "shell/app_context.hpp"

namespace orvik::shell {

Application::Application(std::unique_ptr<AppContext> ctx) : ctx_(std::move(ctx)) {}

Result<std::unique_ptr<Application>> Application::Create(const AppSettings& settings) {
  auto ctx = std::make_unique<AppContext>(settings);
  if (auto started = ctx->start(); !started) return std::unexpected(std::move(started.error()));
  return std::unique_ptr<Application>(new Application(std::move(ctx)));
}

Application::~Application() = default;

Window& Application::CreateWindow(const WindowSettings& settings) { return ctx_->createWindow(settings); }
TrayItem& Application::CreateTrayItem() { return ctx_->createTrayItem(); }
Menu& Application::CreateMenu() { return ctx_->createMenu(); }
void Application::Serve(const page::Bridge& service) { ctx_->serve(service); }
void Application::OnReopened(std::function<void()> listener) { ctx_->onReopened(std::move(listener)); }
Result<void> Application::Run() { return ctx_->run(); }
void Application::Quit() { ctx_->quit(); }
bool Application::RunOnUi(const std::function<void()>& step) { return ctx_->runOnUi(step); }
bool Application::RunOnWorker(std::function<void()> task) { return ctx_->workers().Submit(std::move(task)); }
std::shared_ptr<void> Application::HoldActivity(const std::string& reason) { return ctx_->holdActivity(reason); }
bool Application::Running() const { return ctx_->running(); }
bool Application::Quitting() const { return ctx_->quitting(); }
StopToken Application::Stopping() const { return ctx_->stopping(); }

}  // namespace orvik::shell
