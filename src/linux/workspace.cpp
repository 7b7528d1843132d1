/*
 * Hands links and files to the desktop's default handlers over GIO, and reports a badge count and
 * urgency as launcher signals on the session bus. Launches and the file manager call are
 * asynchronous, so their results arrive later through the main loop, and the data they need
 * travels as a heap copy that the callback frees. Without a session bus, revealing a file falls
 * back to opening its folder, and launcher updates are dropped. A request for attention stays set
 * until the watched window gains focus.
 */
#include "linux/workspace.h"

#include <gtk/gtk.h>

#include <memory>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {
constexpr const char* kLauncherPath = "/de/tannvolk/OrdaViza/LauncherEntry";
// Launcher updates name the application by its desktop file, so this has to match the installed
// file's name.
constexpr const char* kLauncherUri = "application://de.tannvolk.OrdaViza.desktop";

void openUri(const std::string& uri) {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes over the `g_strdup` copy, so it is freed on success and failure alike; the
            // caller's string may be gone by now.
            GChars uri(static_cast<gchar*>(data));
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                g_message("no handler opened %s: %s", uri.get(), error->message);
                g_error_free(error);
            }
        },
        g_strdup(uri.c_str()));
    g_object_unref(context);
}

GDBusConnection* sessionBus() {
    // The connection GApplication already holds; nothing when there is no session bus.
    GError* error = nullptr;
    // Returns a new reference to the shared connection, which the caller must unref, or null.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_message("no session bus: %s", error->message);
        g_error_free(error);
    }
    return bus;
}
}  // namespace

DesktopWorkspace::DesktopWorkspace(std::function<GtkWindow*()> mainWindow)
    : mainWindow_(std::move(mainWindow)) {}

DesktopWorkspace::~DesktopWorkspace() {
    // The weak pointer clears `watched_` when the window dies, so a non-null value is still alive.
    // Both links must go, because each would otherwise reach into this destroyed object.
    if (watched_) {
        g_signal_handlers_disconnect_by_data(watched_, this);
        g_object_remove_weak_pointer(G_OBJECT(watched_), reinterpret_cast<gpointer*>(&watched_));
    }
}

void DesktopWorkspace::openUrl(const std::string& url) { openUri(url); }

void DesktopWorkspace::openUrlChecked(const std::string& url, std::function<void(bool)> done) {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    g_app_info_launch_default_for_uri_async(
        url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Owns the heap copy of `done`, which runs once, with false when the launch failed.
            std::unique_ptr<std::function<void(bool)>> done(
                static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            const bool accepted = g_app_info_launch_default_for_uri_finish(result, &error);
            if (error) g_error_free(error);
            (*done)(accepted);
        },
        new std::function<void(bool)>(std::move(done)));
    g_object_unref(context);
}

void DesktopWorkspace::revealFile(const std::string& path) {
    GObj<GFile> file(g_file_new_for_path(path.c_str()));
    GChars uri(g_file_get_uri(file.get()));
    GObj<GFile> parent(g_file_get_parent(file.get()));
    // The root directory has no parent, so its own URI serves as the folder.
    GChars folderUri(parent ? g_file_get_uri(parent.get()) : g_strdup(uri.get()));

    GDBusConnection* bus = sessionBus();
    if (!bus) {
        openUri(folderUri.get());
        return;
    }
    // The `^as` format reads the array up to its null terminator.
    const char* uris[] = {uri.get(), nullptr};
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GChars folder(static_cast<gchar*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                g_variant_unref(reply);
                return;
            }
            g_error_free(error);
            // Also reached when the call gets no answer within 5000 ms.
            openUri(folder.get());  // no file manager service: show the folder at least
        },
        folderUri.release());
    g_object_unref(bus);
}

void DesktopWorkspace::launcherUpdate(void* properties) {
    auto* props = static_cast<GVariant*>(properties);
    GDBusConnection* bus = sessionBus();
    if (!bus) {
        // Callers pass a floating variant and give it up; sinking and releasing it here frees it,
        // as the signal would otherwise have consumed it.
        g_variant_unref(g_variant_ref_sink(props));
        return;
    }
    g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, "com.canonical.Unity.LauncherEntry",
                                  "Update", g_variant_new("(s@a{sv})", kLauncherUri, props),
                                  nullptr);
    g_object_unref(bus);
}

void DesktopWorkspace::setBadge(std::optional<long long> count) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // No count sends 0 with `count-visible` false, hiding the badge, whereas a count of 0 is sent
    // as visible.
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    launcherUpdate(g_variant_builder_end(&props));
}

void DesktopWorkspace::requestAttention() {
    GtkWindow* window = mainWindow_ ? mainWindow_() : nullptr;
    if (window) {
        if (gtk_window_is_active(window)) return;  // the user is looking already
        gtk_window_set_urgency_hint(window, TRUE);
        // Connects once per window, so repeated requests don't stack up handlers.
        if (watched_ != window) {
            watched_ = window;
            g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&watched_));
            g_signal_connect(window, "focus-in-event",
                             G_CALLBACK(+[](GtkWindow* w, GdkEvent*, gpointer me) -> gboolean {
                                 // Ordinary focus changes, with no request pending, send no
                                 // signal.
                                 if (!gtk_window_get_urgency_hint(w)) return FALSE;
                                 gtk_window_set_urgency_hint(w, FALSE);
                                 GVariantBuilder props;
                                 g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
                                 g_variant_builder_add(&props, "{sv}", "urgent",
                                                       g_variant_new_boolean(FALSE));
                                 static_cast<DesktopWorkspace*>(me)->launcherUpdate(
                                     g_variant_builder_end(&props));
                                 // FALSE lets GTK's own focus handling continue.
                                 return FALSE;
                             }),
                             this);
        }
    }
    // Sent even when there is no main window, since the launcher entry exists without one.
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "urgent", g_variant_new_boolean(TRUE));
    launcherUpdate(g_variant_builder_end(&props));
}

}  // namespace orda::desk
