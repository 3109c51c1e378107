// The self-check's probe on Linux: GTK's own answers, and the member's keys and clicks put on GDK's
// queue as the X server would deliver them.
#include <fmt/format.h>

#include "shell/gtk/gtk_native.hpp"
#include "shell/probe.hpp"

// Xlib's, last: its macros (None, Status) would break the headers above.
#include <gdk/gdkx.h>

// GtkStatusIcon is deprecated (gtk/tray.cpp says why we use it all the same).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace orvik::shell::probe {
namespace {

GtkWindow* toplevel(native::Window& w) { return GTK_WINDOW(w.widget.get()); }

GtkWidget* elsewhere = nullptr;  // the window KeyboardElsewhere shows; UI thread only

std::chrono::steady_clock::rep now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// A closure on GLib's loop, run once and freed after.
void onLoop(std::function<void()> fn, guint delayMs) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delayMs,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Button 3 pressed on the icon's window, as the X server would report it: GtkStatusIcon then asks for
// its menu, and the menu opens with the press as the event that opened it (GTK grabs the pointer
// with it).
void pressRight(GtkStatusIcon* icon) {
  GdkDisplay* display = gdk_display_get_default();
  const guint32 xid = gtk_status_icon_get_x11_window_id(icon);
  GdkWindow* window = xid ? gdk_x11_window_lookup_for_display(GDK_X11_DISPLAY(display), xid) : nullptr;
  if (!window) return;
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(window));
  press->button.time = gdk_x11_get_server_time(window);
  press->button.button = 3;
  press->button.x = press->button.y = 1;
  gint x = 0, y = 0;
  gdk_window_get_root_coords(window, 1, 1, &x, &y);
  press->button.x_root = x;
  press->button.y_root = y;
  gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gdk_display_put_event(display, press);
  gdk_event_free(press);
}

}  // namespace

Fact NoDockIcon(native::Window& panel) {
  const bool skips = gtk_window_get_skip_taskbar_hint(toplevel(panel));
  return {"no task-bar entry", skips, skips ? "the panel skips the task bar" : "the panel has a task-bar entry"};
}

Fact StatusItem(native::Tray& tray) {
  const bool embedded = gtk_status_icon_is_embedded(tray.icon.get());
  GdkPixbuf* picture = gtk_status_icon_get_pixbuf(tray.icon.get());
  return {"tray icon embedded in the tray", embedded && picture,
          fmt::format(
              "embedded: {}, picture: {}", embedded ? "yes" : "no",
              picture ? fmt::format("{}×{}", gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)) : "none")};
}

std::optional<IconPlace> IconAt(native::Tray& tray) { return native::iconPlace(tray); }

std::optional<Rect> FrameOf(native::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(window.widget.get());
  if (!gtk_widget_get_visible(window.widget.get()) || !gdk) return std::nullopt;
  GdkRectangle r{};
  gdk_window_get_frame_extents(gdk, &r);
  return Rect{r.x, r.y, r.width, r.height};
}

bool HasKeyboard(native::Window& window) { return gtk_window_is_active(toplevel(window)); }

void PressEscape(native::Window& window) {
  GdkWindow* gdk = gtk_widget_get_window(window.widget.get());
  if (!gdk) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gdk));
  key->key.time = gdk_x11_get_server_time(gdk);  // a time of 0 would tell the window manager not to focus it again
  key->key.keyval = GDK_KEY_Escape;
  GdkKeymapKey* codes = nullptr;
  gint found = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Escape, &codes, &found)) {
    key->key.hardware_keycode = static_cast<guint16>(codes[0].keycode);
    g_free(codes);
  }
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gdk_display_put_event(display, key);
  gdk_event_free(key);
}

void KeyboardElsewhere() {
  if (!elsewhere) {
    elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(elsewhere), "Orvik self-check");
    gtk_window_set_default_size(GTK_WINDOW(elsewhere), 240, 120);
  }
  gtk_widget_show(elsewhere);
  gtk_window_present(GTK_WINDOW(elsewhere));
}

void EndElsewhere() {
  if (elsewhere) gtk_widget_destroy(std::exchange(elsewhere, nullptr));
}

std::shared_ptr<MenuWatch> RightClickAndCloseAfter(native::Tray& tray, native::Menu& menu,
                                                   std::chrono::milliseconds after) {
  auto watch = std::make_shared<MenuWatch>();
  GtkWidget* widget = menu.widget.get();
  auto onMap = [](GtkWidget*, gpointer p) {
    auto& w = **static_cast<std::shared_ptr<MenuWatch>*>(p);
    w.OpenedAt = now();
    w.Opened = true;
  };
  auto onUnmap = [](GtkWidget*, gpointer p) {
    auto& w = **static_cast<std::shared_ptr<MenuWatch>*>(p);
    if (!w.Opened || w.Closed) return;
    w.ClosedAt = now();
    w.Closed = true;
  };
  auto free = [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<MenuWatch>*>(p); };
  g_signal_connect_data(widget, "map", G_CALLBACK(+onMap), new std::shared_ptr<MenuWatch>(watch), free,
                        GConnectFlags(0));
  g_signal_connect_data(widget, "unmap", G_CALLBACK(+onUnmap), new std::shared_ptr<MenuWatch>(watch), free,
                        GConnectFlags(0));
  // GLib's loop has one kind of timer: the spare is another of the same kind.
  auto close = [watch, widget = GTK_MENU(widget)](bool byTimer) {
    if (!watch->Opened || watch->Closed) return;
    watch->ClosedByTimer = byTimer;
    gtk_menu_popdown(widget);
  };
  onLoop([icon = tray.icon.get()] { pressRight(icon); }, 0);
  onLoop([close] { close(true); }, static_cast<guint>(after.count()));
  onLoop([close] { close(false); }, static_cast<guint>(after.count()) + 10000);
  return watch;
}

std::optional<Fact> DialogKeyboard(native::Window& parent) {
  GtkWidget* dialog = parent.dialog.get();
  if (!dialog || !gtk_widget_get_visible(dialog)) return std::nullopt;
  const bool active = gtk_window_is_active(GTK_WINDOW(dialog));
  return Fact{"folder dialog has the keyboard", active,
              active ? "the dialog is the active window" : "another window is active"};
}

void CancelDialog(native::Window& parent) { native::dismissFolderDialog(parent); }

std::function<bool()> LeaveToTaskPool() { return nullptr; }

std::optional<Fact> SystemLogHolds(std::string_view) { return std::nullopt; }

}  // namespace orvik::shell::probe

G_GNUC_END_IGNORE_DEPRECATIONS
