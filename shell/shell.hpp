#pragma once
// The desktop shell as the entry point uses it: the application, windows, the status-bar item,
// menus and the host the page's service is given. The rules live in the core files included here;
// one backend (shell/gtk, shell/cocoa) makes the native calls.
#include "application.hpp"
#include "host.hpp"
#include "menu.hpp"
#include "tray.hpp"
#include "window.hpp"
