/*
 * Asks a question in a dialog with a drop-down list and blocks until it is answered. Control runs
 * through the exclusive section of the modal guard into one function that builds the dialog, waits
 * in a nested main loop, reads the answer and destroys the widgets. The list model carries each
 * entry's index in the request, so separator rows do not shift the reported choice. The selection
 * has to be read before the dialog goes, since the combo box dies with it.
 */
#include "linux/gtk_chooser.h"
#include "platform/i18n.h"

#include <gtk/gtk.h>

namespace orda::desk {

namespace {

// Model columns in the order of the types given to gtk_list_store_new; kColumns is their count.
enum Column { kLabel, kSeparator, kIndex, kColumns };

gboolean isSeparator(GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    gboolean separator = FALSE;
    gtk_tree_model_get(model, iter, kSeparator, &separator, -1);
    return separator;
}

}  // namespace

ChooserResult GtkChooser::run(const ChooserRequest& request) {
    ChooserResult result;
    modal_.exclusive([&] { result = show(request); });
    return result;
}

ChooserResult GtkChooser::show(const ChooserRequest& request) {
    GtkWindow* parent = mainWindow_ ? mainWindow_() : nullptr;
    // A hidden main window counts as none: the dialog then has no parent and is centred on the
    // screen instead.
    if (parent && !gtk_widget_get_visible(GTK_WIDGET(parent))) parent = nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", request.message.c_str());
    if (!request.informative.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 request.informative.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Orda Viza");
    if (!parent) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    atk_object_set_name(gtk_widget_get_accessible(dialog), request.message.c_str());

    // Separators are rows of their own that cannot be chosen.
    GtkListStore* store = gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_INT);
    GtkTreeIter first{};
    bool haveFirst = false;
    for (size_t i = 0; i < request.entries.size(); ++i) {
        GtkTreeIter iter;
        if (request.entries[i].separatorBefore) {
            gtk_list_store_append(store, &iter);
            gtk_list_store_set(store, &iter, kLabel, "", kSeparator, TRUE, kIndex, -1, -1);
        }
        gtk_list_store_append(store, &iter);
        // For entries A and B with a separator before B the rows carry 0, -1, 1: B is the third
        // row but is reported as 1.
        gtk_list_store_set(store, &iter, kLabel, request.entries[i].label.c_str(), kSeparator,
                           FALSE, kIndex, static_cast<int>(i), -1);
        if (!haveFirst) {
            first = iter;
            haveFirst = true;
        }
    }
    GtkWidget* combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
    // The combo box holds its own reference, so the store now lives as long as it does.
    g_object_unref(store);
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), text, TRUE);
    gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), text, "text", kLabel);
    gtk_combo_box_set_row_separator_func(GTK_COMBO_BOX(combo), isSeparator, nullptr, nullptr);
    if (haveFirst) gtk_combo_box_set_active_iter(GTK_COMBO_BOX(combo), &first);
    gtk_widget_set_size_request(combo, 300, 26);
    gtk_widget_set_halign(combo, GTK_ALIGN_CENTER);
    atk_object_set_name(gtk_widget_get_accessible(combo), _("Auswahl"));
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_end(GTK_BOX(area), combo, FALSE, FALSE, 6);
    gtk_widget_show(combo);

    for (size_t i = 0; i < request.buttons.size(); ++i) {
        GtkWidget* button =
            gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].c_str(), int(i));
        atk_object_set_name(gtk_widget_get_accessible(button), request.buttons[i].c_str());
    }
    if (!request.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

    gtk_window_present(GTK_WINDOW(dialog));
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));

    ChooserResult result;
    // Button ids are positions in request.buttons. Closing the dialog gives a negative GTK
    // response, which leaves result.button at its default.
    if (response >= 0 && response < static_cast<int>(request.buttons.size()))
        result.button = response;
    GtkTreeIter active;
    // Filled in whichever button was pressed; without entries nothing is active and the default
    // stays.
    if (gtk_combo_box_get_active_iter(GTK_COMBO_BOX(combo), &active)) {
        int index = -1;
        gtk_tree_model_get(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), &active, kIndex, &index,
                           -1);
        result.selected = index;
    }
    gtk_widget_destroy(dialog);
    return result;
}

}  // namespace orda::desk
