/*
 * Shows the desktop's save dialog without blocking and reports the choice through a callback.
 * choose_save_file returns once the dialog is shown, and on_response later ends the dialog and
 * calls done. A heap-allocated OpenChooser carries the dialog reference and the callback from one
 * to the other.
 */
#include "save_chooser.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "gobject_ptr.hpp"
#include "window_gtk.hpp"

namespace deskview {
namespace {

// Lives from show to response: the dialog's reference and what to tell.
struct OpenChooser {
    GObjectPtr<GtkFileChooserNative> dialog;
    SaveChosen done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back the ownership released when the signal was connected, so the record is freed on
    // return.
    std::unique_ptr<OpenChooser> open(static_cast<OpenChooser*>(data));
    // The record behind data is about to be freed, so the handler must not run a second time with
    // it.
    g_signal_handlers_disconnect_by_data(dialog, data);
    std::optional<std::filesystem::path> chosen;
    // A cancelled dialog leaves chosen empty, and so does an accepted file without a local path.
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (path) chosen = std::filesystem::path(path.get());
    }
    gtk_native_dialog_destroy(dialog);
    open->done(std::move(chosen));
}

}  // namespace

// When this returns an error, done is not called.
Result<void> choose_save_file(App& app, const std::string& window_label, const SaveChoice& choice,
                              SaveChosen done) {
    // dynamic_cast passes a null pointer through, so an unknown label ends in the same error.
    auto* window = dynamic_cast<GtkWindowImpl*>(app.window(window_label));
    if (window == nullptr || window->destroyed())
        return make_error("no window " + window_label + " to choose a file for");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        choice.title.c_str(), window->gtk_window(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto open = std::make_unique<OpenChooser>(
        OpenChooser{GObjectPtr<GtkFileChooserNative>(dialog), std::move(done)});
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, choice.suggested_name.c_str());
    for (const auto& [name, pattern] : choice.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
        gtk_file_filter_set_name(filter, name.c_str());
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), open.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return {};
}

}  // namespace deskview
