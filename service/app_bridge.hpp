#pragma once
// App's methods in the bridge's method table, by their qualified names ("orvik.App.<Method>").
#include <string>
#include <string_view>

#include "page/bind.hpp"
#include "page/bridge.hpp"
#include "page/protocol.hpp"
#include "service/app.hpp"
#include "service/app_json.hpp"

namespace orvik {

// The table for any service with App's methods (App itself, or a stand-in with the same
// signatures, as the fuzz target binds).
template <class Service>
page::Bridge BindMethods(Service& service) {
  page::Bridge b;
  auto add = [&](std::string_view method, auto fn) {
    std::string name = std::string(page::kServicePrefix).append(method);
    b.Add(name, page::Bind(service, name, fn));
  };
  add("GetStatus", &Service::GetStatus);
  add("Login", &Service::Login);
  add("CancelLogin", &Service::CancelLogin);
  add("Logout", &Service::Logout);
  add("Setup", &Service::Setup);
  add("CancelSetup", &Service::CancelSetup);
  add("Spaces", &Service::Spaces);
  add("Space", &Service::Space);
  add("Item", &Service::Item);
  add("ChooseFolder", &Service::ChooseFolder);
  add("OpenFolder", &Service::OpenFolder);
  add("Quit", &Service::Quit);
  return b;
}

inline page::Bridge BindApp(App& app) { return BindMethods(app); }

}  // namespace orvik
