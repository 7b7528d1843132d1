#pragma once
// Style and accessibility helpers shared by the windows the program draws itself
// (cards, setup window).
#include <gtk/gtk.h>

#include <string>

namespace orda::desk {

// The name assistive technology reads for the widget.
void accessibleName(GtkWidget* widget, const std::string& name);

// Adds a style class.
void styleClass(GtkWidget* widget, const char* klass);

// Loads a style sheet for a screen at application priority, once per screen and sheet
// (the sheet is told apart by its address: pass a constant).
void screenStyle(GdkScreen* screen, const char* css);

}  // namespace orda::desk
