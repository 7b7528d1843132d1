#include "linux/gtk_alerts.h"

#include <gtk/gtk.h>

#include "linux/glib_util.h"

namespace orda::desk {

// One message dialog for an alert, destroyed with this object.
struct GtkAlerts::Dialog {
    GtkWidget* widget;
    GtkWidget*& open;

    Dialog(GtkWindow* parent, const Alert& alert, GtkWidget*& open) : open(open) {
        std::vector<std::string> buttons = alert.buttons;
        if (buttons.empty()) buttons.push_back("OK");
        if (parent && !gtk_widget_get_visible(GTK_WIDGET(parent))) parent = nullptr;
        widget = gtk_message_dialog_new(
            parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", alert.message.c_str());
        if (!alert.informative.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                                     alert.informative.c_str());
        gtk_window_set_title(GTK_WINDOW(widget), "Orda Viza");
        if (!parent) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
        atk_object_set_name(gtk_widget_get_accessible(widget), alert.message.c_str());
        for (size_t i = 0; i < buttons.size(); ++i) {
            GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(widget), buttons[i].c_str(), int(i));
            atk_object_set_name(gtk_widget_get_accessible(button), buttons[i].c_str());
        }
        gtk_dialog_set_default_response(GTK_DIALOG(widget), 0);
        open = widget;
    }
    ~Dialog() {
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
    atk_object_set_name(gtk_widget_get_accessible(entry), alert.message.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog.widget));
    gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    const bool chosen = dialog.run() == 0;
    if (!chosen) return std::nullopt;
    return std::string(gtk_entry_get_text(GTK_ENTRY(entry)));
}

void GtkAlerts::raiseOpen() {
    if (open_) gtk_window_present(GTK_WINDOW(open_));
}

void GtkAlerts::later(std::function<void()> task) {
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
