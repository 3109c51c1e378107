// Menus: each entry knows its index; choosing it tells the core.
#include "shell/gtk/gtk_native.hpp"

namespace orvik::shell::native {
namespace {

constexpr const char* kIndex = "orvik-entry";

// The index travels inside the pointer value itself: entry 0 is stored as a null pointer and reads
// back as 0.
void onEntry(GtkMenuItem* item, gpointer p) {
  static_cast<Menu*>(p)->events.Chosen(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kIndex)));
}

void append(Menu& menu, GtkWidget* item) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu.widget.get()), item);
  // GTK 3 widgets start hidden, and an unshown item would be missing from the menu.
  gtk_widget_show(item);
}

}  // namespace

void destroy(Menu* m) { delete m; }

Ptr<Menu> createMenu(App&, MenuEvents events) {
  return Ptr<Menu>(new Menu{.events = std::move(events), .widget = keep(gtk_menu_new())});
}

void addEntry(Menu& menu, const std::string& label, size_t index) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  g_object_set_data(G_OBJECT(item), kIndex, GSIZE_TO_POINTER(index));
  // The handler keeps the Menu's address, so the Menu must outlive its items.
  g_signal_connect(item, "activate", G_CALLBACK(onEntry), &menu);
  append(menu, item);
}

void addSeparator(Menu& menu) { append(menu, gtk_separator_menu_item_new()); }

}  // namespace orvik::shell::native
