#pragma once
// App's ten methods in the bridge's method table, as "orvik.App.<Method>".
#include "app.hpp"
#include "bridge.hpp"

namespace orvik {

shell::Bridge BindApp(App& app);

}  // namespace orvik
