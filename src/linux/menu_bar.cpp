/*
 * Draws a Menu model as a GTK menu bar and passes the user's choices back to it. Widgets are never
 * patched: a change in the model queues an idle callback that destroys them and builds new ones,
 * and while a menu is open this waits until it closes. A click or shortcut arrives in activated(),
 * which runs the model item's command.
 */
#include "linux/menu_bar.h"

#include <gtk/gtk.h>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {

// The model item behind a GTK item; a weak reference, as the model may drop it.
struct ItemRef {
    std::weak_ptr<MenuItem> item;
    MenuBar* bar;
};

void activated(GtkMenuItem* widget, gpointer data) {
    auto* ref = static_cast<ItemRef*>(data);
    // The strong reference keeps the item alive through the command, even if that command removes
    // it from the model.
    auto item = ref->item.lock();
    if (!item) return;
    // Radio items are also check items in GTK's type hierarchy, so this test has to come before
    // the one for check items. The inactive case also arises while a menu is being built: marking
    // a later radio item switches off an earlier one whose handler is already connected.
    if (GTK_IS_RADIO_MENU_ITEM(widget)) {
        // GTK also "activates" the member of the group it switched off: not a choice.
        if (!gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget))) return;
        intoLogic("menu command", [&] { item->activate(); });
        // GTK moved the mark already; when the model did not follow, draw it again.
        if (!item->checked()) ref->bar->scheduleRebuild();
        return;
    }
    if (GTK_IS_CHECK_MENU_ITEM(widget)) {
        // The model decides the check mark; undo GTK's own toggle until it says otherwise.
        g_signal_handlers_block_by_func(widget, reinterpret_cast<gpointer>(activated), data);
        // Setting a different state emits "activate" again; without the block this handler would
        // call itself and run the command twice.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked());
        g_signal_handlers_unblock_by_func(widget, reinterpret_cast<gpointer>(activated), data);
    }
    intoLogic("menu command", [&] { item->activate(); });
}

// Consecutive radio items of one menu form a group, as exclusive choices are listed.
GtkWidget* labelled(const MenuItem& item, GSList** group) {
    GtkWidget* widget = nullptr;
    if (item.radio()) {
        // A null group starts a new one. The head of GTK's list changes as items join, so the
        // group is read back after each item for the next one to use.
        widget = gtk_radio_menu_item_new(*group);
        *group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(widget));
    } else {
        *group = nullptr;
        widget = item.checkable() ? gtk_check_menu_item_new() : gtk_menu_item_new();
    }
    // A new group's first item starts active in GTK: the model says which one is.
    if (GTK_IS_CHECK_MENU_ITEM(widget))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked());
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    // The accel label shows the shortcut of the item at the right edge.
    GtkWidget* left = gtk_accel_label_new(item.title().c_str());
    gtk_label_set_xalign(GTK_LABEL(left), 0);
    // The label follows the widget's accelerators, so the shortcut that fill() adds later still
    // shows up here.
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(left), widget);
    gtk_box_pack_start(GTK_BOX(row), left, TRUE, TRUE, 0);
    if (item.grey()) gtk_style_context_add_class(gtk_widget_get_style_context(left), "dim-label");
    if (!item.right().empty()) {
        GtkWidget* right = gtk_label_new(item.right().c_str());
        gtk_label_set_xalign(GTK_LABEL(right), 1);
        gtk_box_pack_end(GTK_BOX(row), right, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(widget), row);
    // Tests and assistive technology find the item by its visible text.
    std::string name = item.title();
    if (!item.right().empty()) name += "\t" + item.right();
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
    return widget;
}

}  // namespace

// Sinking the floating reference makes this object an owner of the bar, so bar_ stays valid until
// the destructor gives it up.
MenuBar::MenuBar()
    : bar_(GTK_WIDGET(g_object_ref_sink(gtk_menu_bar_new()))), accel_(gtk_accel_group_new()) {
    // GTK closes the menu before it activates the chosen item. Rebuilding right here would destroy
    // that item before its command ran, so the rebuild goes through the idle callback again.
    g_signal_connect(bar_, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer me) {
                         auto* self = static_cast<MenuBar*>(me);
                         if (self->pending_) self->scheduleRebuild();
                     }),
                     this);
}

// The model's observer, the idle source and the bar's signal handler all hold a bare pointer to
// this object, so they are cut off before the widgets go.
MenuBar::~MenuBar() {
    if (model_) model_->setObserver(nullptr);
    if (idle_) g_source_remove(idle_);
    g_signal_handlers_disconnect_by_data(bar_, this);
    gtk_widget_destroy(bar_);
    g_object_unref(bar_);
    g_object_unref(accel_);
}

void MenuBar::setModel(std::shared_ptr<Menu> menu) {
    // The old model is shared and may live on; it must not keep calling into this bar.
    if (model_) model_->setObserver(nullptr);
    model_ = std::move(menu);
    if (model_) model_->setObserver([this] { scheduleRebuild(); });
    rebuild();
}

void MenuBar::scheduleRebuild() {
    if (idle_) return;
    // Several edits in a row become one rebuild.
    idle_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer me) -> gboolean {
            auto* self = static_cast<MenuBar*>(me);
            // Cleared first, because the source ends with this call: a stale id would block every
            // later rebuild and be removed a second time in the destructor.
            self->idle_ = 0;
            if (gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(self->bar_))) {
                self->pending_ = true;  // wait for the menu to close
                return G_SOURCE_REMOVE;
            }
            self->rebuild();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void MenuBar::rebuild() {
    pending_ = false;
    // This list is a copy, so destroying the children while walking it is fine.
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar_));
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
    if (model_) fill(bar_, *model_, true);
    gtk_widget_show_all(bar_);
    // Showing everything also shows the bar itself, so an empty or absent model has to hide it
    // again afterwards.
    gtk_widget_set_visible(bar_, model_ && model_->count() > 0);
}

void MenuBar::fill(GtkWidget* shell, const Menu& menu, bool topLevel) {
    GSList* group = nullptr;
    for (const auto& item : menu.items()) {
        if (item->hidden()) continue;
        // A separator or header never reaches labelled(), so the group is ended here: radio A,
        // radio B, separator, radio C gives the groups A-B and C. Hidden items are skipped earlier
        // and do not split a group.
        if (!item->radio()) group = nullptr;
        GtkWidget* widget = nullptr;
        switch (item->kind()) {
            case MenuItem::Kind::Separator:
                widget = gtk_separator_menu_item_new();
                break;
            case MenuItem::Kind::SectionHeader:
                widget = gtk_menu_item_new_with_label(item->title().c_str());
                gtk_widget_set_sensitive(widget, FALSE);
                break;
            case MenuItem::Kind::Normal: {
                if (topLevel) {
                    // The bar shows a submenu's own title, as a native menu bar does.
                    const auto& sub = item->submenu();
                    widget = gtk_menu_item_new_with_label(
                        sub && !sub->title().empty() ? sub->title().c_str() : item->title().c_str());
                } else {
                    widget = labelled(*item, &group);
                }
                gtk_widget_set_sensitive(widget, item->enabled());
                if (!item->tooltip().empty())
                    gtk_widget_set_tooltip_text(widget, item->tooltip().c_str());
                // An item with a submenu only opens it: it gets neither a shortcut nor a command
                // handler.
                if (item->submenu()) {
                    GtkWidget* sub = gtk_menu_new();
                    gtk_menu_set_accel_group(GTK_MENU(sub), accel_);
                    fill(sub, *item->submenu(), false);
                    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
                } else {
                    guint key = 0;
                    GdkModifierType mods = GdkModifierType(0);
                    if (!item->key().empty()) gtk_accelerator_parse(item->key().c_str(), &key, &mods);
                    // The key stays 0 when the item has no shortcut or the text cannot be parsed;
                    // the item then works by click alone.
                    if (key)
                        gtk_widget_add_accelerator(widget, "activate", accel_, key, mods,
                                                   GTK_ACCEL_VISIBLE);
                    // The connection owns the ItemRef and deletes it when the widget is destroyed.
                    g_signal_connect_data(
                        widget, "activate", G_CALLBACK(activated), new ItemRef{item, this},
                        [](gpointer data, GClosure*) { delete static_cast<ItemRef*>(data); },
                        GConnectFlags(0));
                }
                break;
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
}

// Asks the model rather than the widgets, so the answer is right even while a rebuild is still
// waiting. Disabled items count too.
bool MenuBar::owns(unsigned keyval, unsigned modifiers) const {
    std::function<bool(const Menu&)> search = [&](const Menu& menu) {
        for (const auto& item : menu.items()) {
            if (item->submenu() && search(*item->submenu())) return true;
            if (item->hidden() || item->key().empty()) continue;
            guint key = 0;
            GdkModifierType mods = GdkModifierType(0);
            gtk_accelerator_parse(item->key().c_str(), &key, &mods);
            // Letter case is ignored but modifiers must match exactly: "<Control>q" matches Q with
            // Control, not q with Control and Shift. The caller passes modifiers already reduced
            // to GTK's default mask.
            if (key && gdk_keyval_to_lower(key) == gdk_keyval_to_lower(keyval) &&
                unsigned(mods & gtk_accelerator_get_default_mod_mask()) == modifiers)
                return true;
        }
        return false;
    };
    return model_ && search(*model_);
}

}  // namespace orda::desk
