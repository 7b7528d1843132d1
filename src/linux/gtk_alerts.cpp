/*
 * Shows alerts and text prompts as modal GTK message dialogs and returns the user's choice. show()
 * and showPrompt() build a Dialog on the stack, block in its nested main loop and destroy it on
 * return. While it exists, open_ points to its widget, which lets raiseOpen() bring it to the
 * front. later() defers work to the main loop.
 */
#include "linux/gtk_alerts.h"

#include <gtk/gtk.h>

#include "linux/glib_util.h"
#include "linux/shown_text.h"
#include "linux/system.h"

namespace orda::desk {

namespace {
// A dialog centred on a main window that reaches past the screen would stick out with
// it: once its size is known it is moved into the work area it is on.
void fitIntoWorkArea(GtkWidget* widget, GdkRectangle*, gpointer) {
    // A size allocated before mapping is skipped, as the window has no final position yet;
    // placedNow() asks for another allocation once it is mapped.
    if (!gtk_widget_get_mapped(widget)) return;
    GtkWindow* window = GTK_WINDOW(widget);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    const ScreenRect now{x, y, width, height};
    const ScreenRect fitted = fitFrame(now, workAreas());
    // Moved only when the position really changes, so a dialog that already fits is left alone.
    if (fitted.x != now.x || fitted.y != now.y)
        gtk_window_move(window, int(fitted.x), int(fitted.y));
}

gboolean placedNow(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_widget_queue_resize(widget);  // a size-allocate now that it has a place
    return FALSE;
}

void keepOnScreen(GtkWidget* dialog) {
    g_signal_connect(dialog, "size-allocate", G_CALLBACK(fitIntoWorkArea), nullptr);
    g_signal_connect(dialog, "map-event", G_CALLBACK(placedNow), nullptr);
}
}  // namespace

// One message dialog for an alert, destroyed with this object.
struct GtkAlerts::Dialog {
    GtkWidget* widget;
    // Refers to the owner's open_, so constructor and destructor keep that pointer in step with
    // the widget's life.
    GtkWidget*& open;

    Dialog(GtkWindow* parent, const Alert& alert, GtkWidget*& open) : open(open) {
        std::vector<std::string> buttons = alert.buttons;
        // Without a button the user could not answer; the added one has index 0 like any first
        // button.
        if (buttons.empty()) buttons.push_back("OK");
        // A hidden main window cannot carry the dialog, which is then centred on the screen
        // instead.
        if (parent && !gtk_widget_get_visible(GTK_WIDGET(parent))) parent = nullptr;
        // Texts may come from a server: laid out only after a bound.
        const std::string message = shownText(alert.message, ServerText::kZeile, 3);
        widget = gtk_message_dialog_new(
            parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", message.c_str());
        if (!alert.informative.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                                     shownText(alert.informative).c_str());
        gtk_window_set_title(GTK_WINDOW(widget), "Orda Viza");
        if (!parent) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
        atk_object_set_name(gtk_widget_get_accessible(widget), message.c_str());
        // The index serves as the response id, so clicking the second button makes run() return 1.
        // GTK's own responses, such as closing the dialog, are negative and cannot be confused
        // with a button.
        for (size_t i = 0; i < buttons.size(); ++i) {
            const std::string label = shownText(buttons[i], ServerText::kZeile, 1);
            GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(widget), label.c_str(), int(i));
            atk_object_set_name(gtk_widget_get_accessible(button), label.c_str());
        }
        keepOnScreen(widget);
        gtk_dialog_set_default_response(GTK_DIALOG(widget), 0);
        open = widget;
    }
    ~Dialog() {
        // Cleared before the widget goes, so raiseOpen() cannot present a destroyed dialog.
        open = nullptr;
        gtk_widget_destroy(widget);
    }

    int run() { return gtk_dialog_run(GTK_DIALOG(widget)); }
};

int GtkAlerts::show(const Alert& alert) {
    Dialog dialog(mainWindow_ ? mainWindow_() : nullptr, alert, open_);
    return dialog.run();
}

std::optional<std::string> GtkAlerts::showPrompt(const Alert& alert, const std::string& text) {
    Dialog dialog(mainWindow_ ? mainWindow_() : nullptr, alert, open_);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_widget_set_size_request(entry, 320, 24);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);  // Return chooses the first button
    atk_object_set_name(gtk_widget_get_accessible(entry),
                        shownText(alert.message, ServerText::kZeile, 1).c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog.widget));
    gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
    // Running the dialog shows the dialog itself, not a child added later, so the entry must be
    // shown explicitly.
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    // Only the first button accepts the text. Another button or closing the dialog gives nullopt,
    // which differs from an accepted empty entry.
    const bool chosen = dialog.run() == 0;
    if (!chosen) return std::nullopt;
    // Copied here, while the entry still exists; the dialog and its entry are destroyed as the
    // function returns.
    return std::string(gtk_entry_get_text(GTK_ENTRY(entry)));
}

void GtkAlerts::raiseOpen() {
    if (open_) gtk_window_present(GTK_WINDOW(open_));
}

void GtkAlerts::later(std::function<void()> task) {
    // The heap copy belongs to the source: GLib calls the last function when the source is
    // destroyed, whether or not the task has run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            intoLogic("alert", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace orda::desk
