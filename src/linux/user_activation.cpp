#include "linux/user_activation.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <utility>

namespace orda::desk {

namespace {
// A token belongs to the click that came with it; an old one is stale.
constexpr int64_t kTokenLifetimeUs = 10 * G_USEC_PER_SEC;
constexpr size_t kMaxToken = 1024;
}  // namespace

void UserActivation::provideToken(std::string token) {
    if (token.size() > kMaxToken || !g_utf8_validate(token.data(), gssize(token.size()), nullptr))
        return;
    token_ = std::move(token);
    tokenSince_ = g_get_monotonic_time();
}

void UserActivation::during(uint32_t timestamp, const std::function<void()>& call) {
    const bool fresh = !token_.empty() && g_get_monotonic_time() - tokenSince_ < kTokenLifetimeUs;
    clickToken_ = fresh ? std::move(token_) : std::string();
    token_.clear();  // one use only
    timestamp_ = timestamp;
    active_ = true;
    call();
    active_ = false;
    timestamp_ = 0;
    clickToken_.clear();
}

std::string UserActivation::describe() const {
    if (!active_) return "none";
    if (!clickToken_.empty()) return "token " + clickToken_;
    return "time " + std::to_string(timestamp_);
}

void UserActivation::present(GtkWindow* window) const {
    if (!active_) {
        gtk_window_present(window);
        return;
    }
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        if (!clickToken_.empty()) {
            // The display's startup id is what GDK activates with at the next focus, and
            // it clears it there: the host's token is spent once. (A window's startup id
            // was sent twice, once when set and once when presenting: "unknown token".)
            gdk_wayland_display_set_startup_notification_id(display, clickToken_.c_str());
            clickToken_.clear();
            gtk_window_present(window);
            return;
        }
        // No token (waybar, GNOME's tray): a token GDK asks for itself names no input event
        // of ours, and compositors refuse it. A window mapped anew gets the focus on all of
        // them, so a shown window that is not in front is mapped again.
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && !gtk_window_is_active(window))
            gtk_widget_hide(GTK_WIDGET(window));
        gtk_window_present(window);
        return;
    }
#endif
    if (!clickToken_.empty()) {
        gtk_window_set_startup_id(window, clickToken_.c_str());
        clickToken_.clear();  // one use
        gtk_window_present(window);
        return;
    }
    guint32 time = timestamp_;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
        gtk_widget_realize(GTK_WIDGET(window));
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
            // Activate carries no time stamp; the X server's current time stands for the
            // click that just happened (GTK would send 0, which window managers refuse).
            if (time == 0) time = gdk_x11_get_server_time(gdk);
            // A hidden window is mapped with this time: the window manager weighs it
            // against the user's last action elsewhere.
            gdk_x11_window_set_user_time(gdk, time);
        }
    }
#endif
    gtk_window_present_with_time(window, time ? time : GDK_CURRENT_TIME);
}

}  // namespace orda::desk
