/*
 * Fetches the gtk-layer-shell functions by name at run time and hands them out as one table. The
 * first get() runs load(), and whatever that returns is the answer for the rest of the process.
 */
#include "linux/layer_shell.h"

#include <gdk/gdkwayland.h>
#include <gmodule.h>

namespace orda::desk {

namespace {

template <typename F>
bool symbol(GModule* module, const char* name, F& out) {
    // A lookup can succeed and still yield a null address, so both are checked before out is
    // written.
    gpointer p = nullptr;
    if (!g_module_symbol(module, name, &p) || !p) return false;
    out = reinterpret_cast<F>(p);
    return true;
}

const LayerShell* load() {
    if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return nullptr;
    // Kept for the program's life: the windows it set up keep calling into it.
    GModule* module = g_module_open("libgtk-layer-shell.so.0", G_MODULE_BIND_LOCAL);
    if (!module) {
        g_message("cards: gtk-layer-shell not found (%s)", g_module_error());
        return nullptr;
    }
    g_module_make_resident(module);
    static LayerShell shell;
    decltype(&gtk_layer_is_supported) supported = nullptr;
    // The chain stops at the first missing name, so shell may be half filled; it is handed out
    // only when all were found.
    const bool found = symbol(module, "gtk_layer_is_supported", supported) &&
                       symbol(module, "gtk_layer_init_for_window", shell.initForWindow) &&
                       symbol(module, "gtk_layer_set_layer", shell.setLayer) &&
                       symbol(module, "gtk_layer_set_namespace", shell.setNamespace) &&
                       symbol(module, "gtk_layer_set_anchor", shell.setAnchor) &&
                       symbol(module, "gtk_layer_set_margin", shell.setMargin) &&
                       symbol(module, "gtk_layer_set_keyboard_mode", shell.setKeyboardMode);
    if (!found) {
        g_message("cards: gtk-layer-shell lacks a call this program uses");
        return nullptr;
    }
    return supported() ? &shell : nullptr;
}

}  // namespace

const LayerShell* LayerShell::get() {
    // A null result is kept as well: a failed first attempt is not repeated.
    static const LayerShell* shell = load();
    return shell;
}

}  // namespace orda::desk
