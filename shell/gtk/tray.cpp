// The status-bar item: a GtkStatusIcon in the XEmbed tray (deprecated in GTK 3 and absent from GTK 4,
// but the one tray item that reports left and right clicks and its own position; a StatusNotifier
// item would need a D-Bus host and gets no position to place the panel by).
#include "shell/gtk/gtk_native.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace orvik::shell::native {
namespace {

void onActivate(GtkStatusIcon*, gpointer p) { static_cast<Tray*>(p)->events.Clicked(MouseButton::Left); }

void onPopup(GtkStatusIcon*, guint, guint, gpointer p) { static_cast<Tray*>(p)->events.Clicked(MouseButton::Right); }

Rect rect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

void destroy(Tray* t) {
  g_signal_handlers_disconnect_by_data(t->icon.get(), t);
  delete t;
}

Ptr<Tray> createTray(App&, TrayEvents events) {
  Ptr<Tray> t(new Tray{.events = std::move(events), .icon = GRef<GtkStatusIcon>(gtk_status_icon_new())});
  g_signal_connect(t->icon.get(), "activate", G_CALLBACK(onActivate), t.get());
  g_signal_connect(t->icon.get(), "popup-menu", G_CALLBACK(onPopup), t.get());
  return t;
}

void setIcon(Tray& t, std::string_view png) {
  GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr))
    gtk_status_icon_set_from_pixbuf(t.icon.get(), gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

void setTooltip(Tray& t, const std::string& text) { gtk_status_icon_set_tooltip_text(t.icon.get(), text.c_str()); }

std::optional<IconPlace> iconPlace(Tray& t) {
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  if (!gtk_status_icon_get_geometry(t.icon.get(), &screen, &area, nullptr) || !screen) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_screen_get_display(screen), area.x + area.width / 2,
                                                         area.y + area.height / 2);
  if (!monitor) return std::nullopt;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  return IconPlace{rect(area), rect(geometry), rect(work), gdk_monitor_get_scale_factor(monitor)};
}

void popUpMenu(Tray&, Menu& menu) { gtk_menu_popup_at_pointer(GTK_MENU(menu.widget.get()), nullptr); }

}  // namespace orvik::shell::native

G_GNUC_END_IGNORE_DEPRECATIONS
