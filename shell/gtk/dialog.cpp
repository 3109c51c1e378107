// The folder picker, modal to the panel.
#include "gtk_shell.hpp"

namespace orvik::shell {

Result<std::string> chooseFolder(Window* parent, const FolderDialog& d) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(d.Title.c_str(), parent ? GTK_WINDOW(parent->widget) : nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消", GTK_RESPONSE_CANCEL,
                                                  "选择", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!d.Start.empty()) gtk_file_chooser_set_current_folder(chooser, d.Start.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // The panel hides when it loses focus, but not to its own dialog.
  if (parent) parent->dialogOpen = true;
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  std::string chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(chooser)) {
      chosen = path;
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  if (parent) {
    parent->dialogOpen = false;
    gtk_window_present(GTK_WINDOW(parent->widget));
  }
  return chosen;
}

}  // namespace orvik::shell
