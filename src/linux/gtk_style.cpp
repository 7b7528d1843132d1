/*
 * Small GTK 3 helpers that name a widget for assistive technology, give it a style class and
 * attach a style sheet to a screen.
 */
#include "linux/gtk_style.h"

#include <set>
#include <utility>

namespace orda::desk {

void accessibleName(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

void styleClass(GtkWidget* widget, const char* klass) {
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), klass);
}

void screenStyle(GdkScreen* screen, const char* css) {
    static std::set<std::pair<GdkScreen*, const char*>> geladen;
    // A pair already in the set makes insert report false, so a repeated call stops here.
    if (!screen || !geladen.insert({screen, css}).second) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider.
    g_object_unref(provider);
}

}  // namespace orda::desk
