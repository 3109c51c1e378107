// The status-bar item: a GtkStatusIcon in the XEmbed tray (deprecated in GTK 3 and absent from GTK 4,
// but the one tray item that reports left and right clicks and its own position; a StatusNotifier
// item would need a D-Bus host and gets no position to place the panel by).
#include "placement.hpp"

#include "gtk_shell.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace orvik::shell {
namespace {

// Places the panel at the icon when the icon knows where it is; otherwise it stays where it was.
void place(TrayItem& item) {
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  if (!gtk_status_icon_get_geometry(item.icon, &screen, &area, nullptr) || !screen) return;
  GdkDisplay* display = gdk_screen_get_display(screen);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, area.x + area.width / 2, area.y + area.height / 2);
  if (!monitor) return;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const auto& s = item.attached->settings;
  Point at = PlacePanel({area.x, area.y, area.width, area.height}, {geometry.x, geometry.y, geometry.width, geometry.height},
                        {work.x, work.y, work.width, work.height}, gdk_monitor_get_scale_factor(monitor), item.offset,
                        s.Width, s.Height);
  gtk_window_move(GTK_WINDOW(item.attached->widget), at.X, at.Y);
}

void showAtIcon(TrayItem& item) {
  place(item);
  GtkWindow* win = GTK_WINDOW(item.attached->widget);
  gtk_window_set_keep_above(win, TRUE);
  gtk_widget_show(GTK_WIDGET(win));
  gtk_window_present_with_time(win, gtk_get_current_event_time());
}

void onActivate(GtkStatusIcon*, gpointer p) {
  auto& item = *static_cast<TrayItem*>(p);
  if (!item.attached) return;
  if (gtk_widget_get_visible(item.attached->widget)) gtk_widget_hide(item.attached->widget);
  else showAtIcon(item);
}

void onPopup(GtkStatusIcon*, guint, guint, gpointer p) {
  auto& item = *static_cast<TrayItem*>(p);
  if (item.menu) gtk_menu_popup_at_pointer(GTK_MENU(item.menu->widget), nullptr);
}

void onEntry(GtkMenuItem*, gpointer p) { spawn(*static_cast<std::function<void()>*>(p)); }

}  // namespace

TrayItem* CreateTrayItem(Desktop& app) {
  auto& item = *app.trayItems.emplace_back(std::make_unique<TrayItem>(TrayItem{.app = &app}));
  item.icon = gtk_status_icon_new();
  g_signal_connect(item.icon, "activate", G_CALLBACK(onActivate), &item);
  g_signal_connect(item.icon, "popup-menu", G_CALLBACK(onPopup), &item);
  return &item;
}

void SetTemplateIcon(TrayItem& item, std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    gtk_status_icon_set_from_pixbuf(item.icon, gdk_pixbuf_loader_get_pixbuf(loader));
  }
  g_object_unref(loader);
}

void SetTooltip(TrayItem& item, const std::string& text) { gtk_status_icon_set_tooltip_text(item.icon, text.c_str()); }
void SetMenu(TrayItem& item, Menu& menu) { item.menu = &menu; }

void AttachWindow(TrayItem& item, Window& window, int offset) {
  item.attached = &window;
  item.offset = offset;
}

void ShowAttached(TrayItem& item) {
  runOnUi(*item.app, [&] {
    if (item.attached) showAtIcon(item);
  });
}

Menu* CreateMenu(Desktop& app) {
  auto& menu = *app.menus.emplace_back(std::make_unique<Menu>());
  menu.widget = gtk_menu_new();
  return &menu;
}

void AddEntry(Menu& menu, const std::string& label, std::function<void()> action) {
  GtkWidget* entry = gtk_menu_item_new_with_label(label.c_str());
  auto& stored = menu.actions.emplace_back(std::move(action));
  g_signal_connect(entry, "activate", G_CALLBACK(onEntry), &stored);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu.widget), entry);
  gtk_widget_show(entry);
}

void AddSeparator(Menu& menu) {
  GtkWidget* sep = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu.widget), sep);
  gtk_widget_show(sep);
}

}  // namespace orvik::shell

G_GNUC_END_IGNORE_DEPRECATIONS
