// The folder picker, modal to the panel. It does not block: the answer arrives in its response.
#include "shell/gtk/gtk_native.hpp"

namespace orvik::shell::native {
namespace {

// Reached by the buttons, by closing the dialog and through dismissFolderDialog(). Only the accept
// response reads a path; other responses leave `chosen` empty, which stands for cancelled.
void onResponse(GtkDialog* dialog, gint response, gpointer p) {
  auto& w = *static_cast<Window*>(p);
  std::string chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    Handle<char, g_free> path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) chosen = path.get();
  }
  // The dialog goes before the event is raised, so a handler that opens the next one finds
  // w.dialog empty.
  w.dialog.reset();
  w.events.FolderChosen(std::move(chosen));
}

}  // namespace

void chooseFolder(Window& parent, const FolderDialog& d) {
  parent.dialog = keep(gtk_file_chooser_dialog_new(d.Title.c_str(), GTK_WINDOW(parent.widget.get()),
                                                   GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消", GTK_RESPONSE_CANCEL,
                                                   "选择", GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(parent.dialog.get());
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  // Local files only, so that a choice has a path for onResponse to read.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!d.Start.empty()) gtk_file_chooser_set_current_folder(chooser, d.Start.c_str());
  gtk_window_set_modal(GTK_WINDOW(parent.dialog.get()), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(parent.dialog.get()), TRUE);
  g_signal_connect(parent.dialog.get(), "response", G_CALLBACK(onResponse), &parent);
  gtk_widget_show(parent.dialog.get());
}

// Sends a cancel through onResponse, so dismissing also reports FolderChosen with an empty path.
// Does nothing when no dialog is open.
void dismissFolderDialog(Window& parent) {
  if (parent.dialog) gtk_dialog_response(GTK_DIALOG(parent.dialog.get()), GTK_RESPONSE_CANCEL);
}

}  // namespace orvik::shell::native
