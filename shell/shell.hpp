#pragma once
// The desktop shell as the entry point uses it: the application, windows, the status-bar item and
// menus. The rules live in the core files included here; one backend (shell/gtk, shell/cocoa) makes
// the native calls.
#include "shell/application.hpp"
#include "shell/launch.hpp"
#include "shell/menu.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"
