// The web-view window: frameless, transparent, kept on our own page.
#include "shell/gtk/gtk_native.hpp"

namespace orvik::shell::native {
namespace {

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer p) {
  static_cast<Window*>(p)->events.CloseRequested();
  return TRUE;  // the shell decides; GTK never destroys the window
}

// Taken at the window, before the page sees the key.
gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer p) {
  return event->keyval == GDK_KEY_Escape && static_cast<Window*>(p)->events.EscapePressed();
}

void onActiveChanged(GObject* widget, GParamSpec*, gpointer p) {
  const WindowEvents& events = static_cast<Window*>(p)->events;
  if (gtk_window_is_active(GTK_WINDOW(widget))) events.FocusGained();
  else events.FocusLost();
}

// The view stays on our page: no navigation elsewhere, no new windows.
gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (page::IsOurPage(page::PageOriginOf(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))))
      return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Window*>(p)->events.PageLoaded();
}

void onPageGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
  static_cast<Window*>(p)->events.PageGone();
}

GtkWidget* refuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The system's look is dark, as WebKit reads it for the page's prefers-color-scheme.
bool prefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
  Handle<char, g_free> theme(name);
  return dark || (theme && std::string_view(theme.get()).ends_with("-dark"));
}

// The window's own ground, laid by the X server the moment the window maps, before any drawing.
void layGround(Window& w) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the one way to give an X window a background of its own
      if (GdkWindow* gdk = gtk_widget_get_window(w.widget.get())) gdk_window_set_background_rgba(gdk, &w.backdrop);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void onRealize(GtkWidget*, gpointer p) { layGround(*static_cast<Window*>(p)); }

// Under the view, each time the window is drawn: until the page's first frame arrives (which takes
// a while on a busy machine) this is what shows.
gboolean onDrawBackdrop(GtkWidget*, cairo_t* cr, gpointer p) {
  const GdkRGBA& b = static_cast<Window*>(p)->backdrop;
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, b.red, b.green, b.blue, b.alpha);
  cairo_paint(cr);
  return FALSE;  // then the page
}

// Translucent only where a compositor blends the window with what lies behind it. Without one, the
// parts left transparent would show black, or keep whatever was drawn there before (an earlier view
// of the page), so the window and the view paint a background of their own: the page's own, light
// or dark, made opaque.
void paintBackdrop(GdkScreen* screen, gpointer p) {
  auto& w = *static_cast<Window*>(p);
  w.backdrop = GdkRGBA{0, 0, 0, 0};
  if (!gdk_screen_is_composited(screen))
    w.backdrop = prefersDark() ? GdkRGBA{40 / 255.0, 40 / 255.0, 42 / 255.0, 1}
                               : GdkRGBA{242 / 255.0, 242 / 255.0, 244 / 255.0, 1};
  webkit_web_view_set_background_color(w.view, &w.backdrop);
  layGround(w);
}

}  // namespace

// Nothing of it reports to the core any more once it begins to go.
void destroy(Window* w) {
  if (w->dialog) g_signal_handlers_disconnect_by_data(w->dialog.get(), w);
  stopListeningToPage(*w);
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_signal_handlers_disconnect_by_data(w->widget.get(), w);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(w->widget.get()), w);
  delete w;
}

Ptr<Window> createWindow(App& app, const WindowSettings& s, const std::string& start, WindowEvents events) {
  Ptr<Window> w(new Window{
      .events = std::move(events), .alwaysOnTop = s.AlwaysOnTop, .widget = keep(gtk_window_new(GTK_WINDOW_TOPLEVEL))});
  GtkWindow* win = GTK_WINDOW(w->widget.get());
  gtk_widget_set_name(w->widget.get(), s.Name.c_str());
  gtk_window_set_title(win, s.Title.c_str());
  gtk_window_set_default_size(win, s.Width, s.Height);
  gtk_widget_set_size_request(w->widget.get(), s.Width, s.Height);
  gtk_window_set_resizable(win, s.Resizable);
  gtk_window_set_decorated(win, !s.Frameless);
  gtk_window_set_keep_above(win, s.AlwaysOnTop);
  // Our stand-in for the accessory policy: no task-bar or pager entry.
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  if (s.Transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->widget.get())))
      gtk_widget_set_visual(w->widget.get(), rgba);
    gtk_widget_set_app_paintable(w->widget.get(), TRUE);
  }
  g_signal_connect(win, "delete-event", G_CALLBACK(onDelete), w.get());
  g_signal_connect(win, "key-press-event", G_CALLBACK(onKey), w.get());
  g_signal_connect(win, "notify::is-active", G_CALLBACK(onActiveChanged), w.get());

  GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!s.Script.empty()) {
    // Into every page: the view shows no page but ours.
    Handle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(s.Script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }
  w->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web.get(), "user-content-manager", content.get(), nullptr));
  if (s.Transparent) {
    GdkScreen* screen = gtk_widget_get_screen(w->widget.get());
    paintBackdrop(screen, w.get());
    g_signal_connect(screen, "composited-changed", G_CALLBACK(paintBackdrop), w.get());
    g_signal_connect(win, "realize", G_CALLBACK(onRealize), w.get());
    g_signal_connect(win, "draw", G_CALLBACK(onDrawBackdrop), w.get());
  }
  // A small page of our own: drawn without the GPU compositor (tens of MB less), no inspector.
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(onPolicy), nullptr);
  g_signal_connect(w->view, "create", G_CALLBACK(refuseNewWindow), nullptr);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(onLoadChanged), w.get());
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(onPageGone), w.get());
  listenToPage(*w);
  w->pages = GTK_STACK(gtk_stack_new());
  gtk_stack_add_named(w->pages, GTK_WIDGET(w->view), "page");
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->pages));
  gtk_widget_show(GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->pages));
  webkit_web_view_load_uri(w->view, start.c_str());
  return w;
}

void show(Window& w) {
  GtkWindow* win = GTK_WINDOW(w.widget.get());
  if (w.alwaysOnTop) gtk_window_set_keep_above(win, TRUE);
  gtk_widget_show(w.widget.get());
  gtk_window_present_with_time(win, gtk_get_current_event_time());
}

void hide(Window& w) { gtk_widget_hide(w.widget.get()); }

void reload(Window& w) {
  gtk_stack_set_visible_child_name(w.pages, "page");
  webkit_web_view_reload(w.view);
}

void showProblem(Window& w, const std::string& text) {
  GtkWidget* label = gtk_stack_get_child_by_name(w.pages, "problem");
  if (!label) {
    label = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    g_object_set(label, "margin", 24, nullptr);
    gtk_stack_add_named(w.pages, label, "problem");
    gtk_widget_show(label);
  }
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_stack_set_visible_child_name(w.pages, "problem");
}

void moveTo(Window& w, Point at) { gtk_window_move(GTK_WINDOW(w.widget.get()), at.X, at.Y); }

void center(Window& w) { gtk_window_set_position(GTK_WINDOW(w.widget.get()), GTK_WIN_POS_CENTER); }

void evaluate(Window& w, const std::string& script) {
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace orvik::shell::native
