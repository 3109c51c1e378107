// The web-view window: frameless, transparent, kept on our own page.
#include "gtk_shell.hpp"

namespace orvik::shell {
namespace {

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer p) {
  auto& w = *static_cast<Window*>(p);
  for (auto& hook : w.closing)
    if (hook()) return TRUE;  // cancelled: no later hook, no destroy
  return FALSE;
}

gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer p) {
  auto& w = *static_cast<Window*>(p);
  if (!w.settings.HideOnEscape || event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_widget_hide(w.widget);
  return TRUE;
}

void onActiveChanged(GObject* widget, GParamSpec*, gpointer p) {
  auto& w = *static_cast<Window*>(p);
  if (w.settings.HideOnFocusLost && !w.dialogOpen && !gtk_window_is_active(GTK_WINDOW(widget)))
    gtk_widget_hide(w.widget);
}

// The view stays on our page: no navigation elsewhere, no new windows.
gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (ourPage(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

bool ourPage(const char* uri) { return uri && std::string_view(uri).starts_with(std::string(kOrigin) + "/"); }

Window* CreateWindow(Desktop& app, const WindowSettings& settings) {
  auto& w = *app.windows.emplace_back(std::make_unique<Window>(Window{.app = &app, .settings = settings}));
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w.widget = win;
  gtk_widget_set_name(win, settings.Name.c_str());
  gtk_window_set_title(GTK_WINDOW(win), settings.Title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), settings.Width, settings.Height);
  gtk_widget_set_size_request(win, settings.Width, settings.Height);
  gtk_window_set_resizable(GTK_WINDOW(win), settings.Resizable);
  gtk_window_set_decorated(GTK_WINDOW(win), !settings.Frameless);
  gtk_window_set_keep_above(GTK_WINDOW(win), settings.AlwaysOnTop);
  // Our stand-in for the accessory policy: no task-bar or pager entry.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(win), TRUE);
  if (settings.Transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
  }
  g_signal_connect(win, "delete-event", G_CALLBACK(onDelete), &w);
  g_signal_connect(win, "key-press-event", G_CALLBACK(onKey), &w);
  g_signal_connect(win, "notify::is-active", G_CALLBACK(onActiveChanged), &w);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web, "user-content-manager", content, nullptr));
  g_object_unref(content);
  if (settings.Transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(onPolicy), nullptr);
  g_signal_connect(w.view, "create", G_CALLBACK(refuseNewWindow), nullptr);
  bindBridge(w);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w.view));
  gtk_widget_show(GTK_WIDGET(w.view));
  webkit_web_view_load_uri(w.view, (std::string(kOrigin) + settings.StartUrl).c_str());
  if (!settings.Hidden) gtk_widget_show(win);
  return &w;
}

void OnClosing(Window& window, std::function<bool()> hook) { window.closing.push_back(std::move(hook)); }

void Hide(Window& window) {
  runOnUi(*window.app, [&] { gtk_widget_hide(window.widget); });
}

}  // namespace orvik::shell
