#pragma once
// The Linux backend's records: GTK 3, WebKitGTK 4.1 and a GtkStatusIcon in an XEmbed tray. Only the
// files of shell/gtk see these.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <set>
#include <string_view>

#include "core/handle.hpp"
#include "shell/native.hpp"

namespace orvik::shell::native {

// Widgets are destroyed, not unreferenced: GTK owns toplevels, and we own a sunk floating menu.
inline void destroyWidget(GtkWidget* w) {
  gtk_widget_destroy(w);
  g_object_unref(w);
}
using Widget = Handle<GtkWidget, destroyWidget>;
// A widget we keep: its floating reference taken over, so destroyWidget may drop it.
inline Widget keep(GtkWidget* w) { return Widget(GTK_WIDGET(g_object_ref_sink(w))); }

template <class T>
using GRef = Handle<T, g_object_unref>;

struct App {
  AppEvents events;
  std::function<void(std::string_view)> startStep;  // AppSettings::StartStep
  GRef<WebKitWebContext> web;
  std::set<guint> timers;  // pending one-shot timers, removed (and their closures freed) at the end
};

inline void reached(const App& app, std::string_view step) {
  if (app.startStep) app.startStep(step);
}

struct Window {
  WindowEvents events;
  bool alwaysOnTop = false;
  Widget widget;
  GtkStack* pages = nullptr;      // inside `widget`: the view, or a problem in its place
  WebKitWebView* view = nullptr;  // inside `pages`
  GdkRGBA backdrop{0, 0, 0, 0};   // what the window shows where the page has not drawn (yet)
  Widget dialog;                  // the folder dialog while it is open
};

struct Tray {
  TrayEvents events;
  GRef<GtkStatusIcon> icon;
};

// Linux has no notion of an activity the system should not slow down: there is never one.
struct Activity {};

struct Menu {
  MenuEvents events;
  Widget widget;
};

// Serves our page under orvik://app/ to every view of the application's web context.
void servePage(App& app);
// Hands the page's calls in `window`'s view to the core, and stops before the window goes.
void listenToPage(Window& window);
void stopListeningToPage(Window& window);

}  // namespace orvik::shell::native
