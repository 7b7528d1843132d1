#pragma once
#include <gtk/gtk.h>
#include <gtk-layer-shell.h>

namespace orda::desk {

// gtk-layer-shell, loaded on the first card on Wayland rather than linked: on X11 it would
// only take memory. Null where the library is missing or the compositor lacks the protocol.
struct LayerShell {
    decltype(&gtk_layer_init_for_window) initForWindow;
    decltype(&gtk_layer_set_layer) setLayer;
    decltype(&gtk_layer_set_namespace) setNamespace;
    decltype(&gtk_layer_set_anchor) setAnchor;
    decltype(&gtk_layer_set_margin) setMargin;
    decltype(&gtk_layer_set_keyboard_mode) setKeyboardMode;

    static const LayerShell* get();
};

}  // namespace orda::desk
