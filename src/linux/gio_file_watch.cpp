#include "linux/gio_file_watch.h"

#include <gio/gio.h>

#include <cmath>

#include "linux/glib_util.h"

namespace orda::desk {

struct GioFileWatch::Watch {
    const Deliver* deliver;
    std::string path;
    double pollSeconds;
    std::function<void()> look;
    GObj<GFileMonitor> monitor;
    guint timer = 0;

    ~Watch() {
        if (timer) g_source_remove(timer);
        if (monitor) {
            g_signal_handlers_disconnect_by_data(monitor.get(), this);
            g_file_monitor_cancel(monitor.get());
        }
    }

    void run() {
        if (*deliver)
            (*deliver)(look);
        else
            intoLogic("file watch", look);
    }

    // inotify sees only what happens on this machine: on a remote folder another
    // computer's change would go unnoticed, so it is looked at on the timer instead.
    static bool watchable(GFile* folder) {
        GObj<GFileInfo> info(g_file_query_filesystem_info(
            folder, G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE, nullptr, nullptr));
        if (!info) return false;  // missing or unreadable: nothing to watch yet
        return !g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE);
    }

    void tryMonitor() {
        GObj<GFile> file(g_file_new_for_path(path.c_str()));
        GObj<GFile> folder(g_file_get_parent(file.get()));
        if (!folder || !watchable(folder.get())) return;
        GFileMonitor* made = g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr);
        if (!made) return;
        // GLib's poll monitor is a stand-in where no real one exists: our own timer is
        // cheaper and keeps the promised delay.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(made), "GPollFileMonitor") == 0) {
            g_object_unref(made);
            return;
        }
        monitor.reset(made);
        g_signal_connect(made, "changed", G_CALLBACK(changed), this);
    }

    static void changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
        auto* self = static_cast<Watch*>(data);
        switch (event) {
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_MOVED_OUT:
        case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
            return;
        case G_FILE_MONITOR_EVENT_UNMOUNTED:
            // The folder's file system went away: look on the timer until it is back.
            g_signal_handlers_disconnect_by_data(self->monitor.get(), self);
            self->monitor.reset();
            self->startTimer();
            return;
        default:
            self->run();
        }
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<Watch*>(data);
        if (!self->monitor) self->tryMonitor();
        const bool watched = self->monitor != nullptr;
        if (watched) self->timer = 0;
        self->run();  // may be the last thing this watch does: the logic may end the loop
        return watched ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    void startTimer() {
        if (timer) return;
        // Whole seconds may be coalesced with the process's other timers.
        if (pollSeconds >= 1 && std::fmod(pollSeconds, 1.0) == 0)
            timer = g_timeout_add_seconds(static_cast<guint>(pollSeconds), tick, this);
        else
            timer = g_timeout_add(static_cast<guint>(std::lround(pollSeconds * 1000)), tick, this);
    }
};

GioFileWatch::GioFileWatch(Deliver deliver) : deliver_(std::move(deliver)) {}
GioFileWatch::~GioFileWatch() = default;

void GioFileWatch::watch(const std::string& path, double pollSeconds, std::function<void()> look) {
    auto w = std::make_unique<Watch>();
    w->deliver = &deliver_;
    w->path = path;
    w->pollSeconds = std::max(0.001, pollSeconds);
    w->look = std::move(look);
    // Watch at once so that nothing created before the first look is missed; the first
    // look comes after one interval, as a poll's would.
    w->tryMonitor();
    w->startTimer();
    watches_.push_back(std::move(w));
}

int GioFileWatch::polling() const {
    int n = 0;
    for (const auto& w : watches_)
        if (!w->monitor) ++n;
    return n;
}

}  // namespace orda::desk
