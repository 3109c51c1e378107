/*
 * Passes the public calls on to the one Registry it owns, which holds the state, and adds no lock
 * or cache of its own; Create hands out an Application only once that Registry has started.
 */
#include "shell/application.hpp"

#include "shell/registry.hpp"

namespace orvik::shell {

Application::Application(std::unique_ptr<Registry> app) : app_(std::move(app)) {}

Result<std::unique_ptr<Application>> Application::Create(const AppSettings& settings) {
  auto app = std::make_unique<Registry>(settings);
  // The error is moved out first; returning then destroys `app`, the Registry whose start failed.
  if (auto started = app->start(); !started) return std::unexpected(std::move(started.error()));
  // The constructor is private, so make_unique could not reach it.
  return std::unique_ptr<Application>(new Application(std::move(app)));
}

// Defined here because the header only forward-declares Registry, and unique_ptr needs the
// complete type to delete it.
Application::~Application() = default;

Window& Application::CreateWindow(const WindowSettings& settings) { return app_->createWindow(settings); }
TrayItem& Application::CreateTrayItem() { return app_->createTrayItem(); }
Menu& Application::CreateMenu() { return app_->createMenu(); }
void Application::Serve(const page::Bridge& service) { app_->serve(service); }
void Application::OnReopened(std::function<void()> listener) { app_->onReopened(std::move(listener)); }
Result<void> Application::Run() { return app_->run(); }
void Application::Quit() { app_->quit(); }
bool Application::RunOnUi(const std::function<void()>& step) { return app_->ui().runAndWait(step); }
bool Application::RunOnWorker(std::function<void()> task) { return app_->workers().Submit(std::move(task)); }
std::shared_ptr<void> Application::HoldActivity(const std::string& reason) { return app_->holdActivity(reason); }
bool Application::Running() const { return app_->running(); }
bool Application::Quitting() const { return app_->quitting(); }
StopToken Application::Stopping() const { return app_->stopping(); }

}  // namespace orvik::shell
