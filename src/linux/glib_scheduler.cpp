#include "linux/glib_scheduler.h"

#include <glib.h>

#include <cmath>

#include "linux/glib_util.h"

namespace orda::desk {

struct GlibScheduler::Task {
    GlibScheduler* owner;
    std::function<void()> run;
    bool repeat;
    TimerId id = 0;
};

namespace {
gboolean fire(gpointer data) {
    auto* task = static_cast<GlibScheduler::Task*>(data);
    intoLogic("scheduled task", task->run);
    return task->repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
}  // namespace

GlibScheduler::~GlibScheduler() {
    // Copy: removing a source runs its destroy notify, which edits live_.
    const auto ids = live_;
    for (TimerId id : ids) g_source_remove(id);
}

Scheduler::TimerId GlibScheduler::add(double seconds, bool repeat, std::function<void()> run) {
    auto* task = new Task{this, std::move(run), repeat};
    auto destroy = [](gpointer data) {
        auto* t = static_cast<Task*>(data);
        if (t->id) t->owner->live_.erase(t->id);
        delete t;
    };
    guint id;
    if (seconds < 0) {
        id = g_idle_add_full(G_PRIORITY_DEFAULT, fire, task, destroy);
    } else {
        const double ms = std::round(seconds * 1000.0);
        // Whole-second repeating timers may be coalesced with others to save wake-ups.
        if (repeat && seconds >= 1 && std::fmod(seconds, 1.0) == 0)
            id = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(seconds), fire,
                                            task, destroy);
        else
            id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), fire, task,
                                    destroy);
    }
    task->id = id;
    live_.insert(id);
    return id;
}

void GlibScheduler::post(std::function<void()> task) { add(-1, false, std::move(task)); }

Scheduler::TimerId GlibScheduler::after(double seconds, std::function<void()> task) {
    return add(std::max(0.0, seconds), false, std::move(task));
}

Scheduler::TimerId GlibScheduler::every(double seconds, std::function<void()> task) {
    // A zero interval would spin the main loop.
    return add(std::max(0.001, seconds), true, std::move(task));
}

void GlibScheduler::cancel(TimerId id) {
    if (live_.count(id)) g_source_remove(id);
}

}  // namespace orda::desk
