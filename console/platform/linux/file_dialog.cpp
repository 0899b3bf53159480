#include "console/platform/file_dialog.h"
#include "console/platform/linux/file_patterns.h"

#include <gtk/gtk.h>

namespace quilm {
namespace {

GLogWriterOutput drop_log_message(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}

bool gtk_ready() {
  static const bool ready = [] {
    // The console writes no log; GTK and dconf would otherwise warn on standard error
    // on desktops without a settings service.
    g_log_set_writer_func(drop_log_message, nullptr, nullptr);
    // Keep the process's C locale: GTK would switch it to the user's, which changes how
    // numbers are printed and parsed everywhere else.
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

void pump_gtk_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

std::string case_insensitive_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    char lower = g_ascii_tolower(c);
    char upper = g_ascii_toupper(c);
    if (lower != upper) {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::optional<std::filesystem::path> open_native_file_dialog(
    SDL_Window* /*owner*/, const std::string& filter_name, std::span<const std::string_view> extensions) {
  if (!gtk_ready()) return std::nullopt;

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);

  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, filter_name.c_str());
  for (std::string_view extension : extensions) {
    gtk_file_filter_add_pattern(filter, case_insensitive_pattern(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference

  std::optional<std::filesystem::path> picked;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      picked = std::filesystem::path(name);  // the file system's own bytes
      g_free(name);
    }
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  // Let GTK unmap and destroy its windows before control returns to the game window.
  pump_gtk_events();
  return picked;
}

}  // namespace quilm
