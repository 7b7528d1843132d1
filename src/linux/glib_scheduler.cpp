/*
 * Runs posted, delayed and repeating tasks from GLib main loop sources, and sets them aside while
 * a hold is in force. add() stores a Task in tasks_ and attaches its source, whose callback fire()
 * either runs the task or, during a hold or a pending catch-up, queues its id in due_. The last
 * release() schedules catchUp(), which drains that queue.
 */
#include "linux/glib_scheduler.h"

#include <glib.h>

#include <cmath>

#include "linux/glib_util.h"

namespace orda::desk {

struct GlibScheduler::Task {
    GlibScheduler* owner;
    TimerId id;
    bool repeat;
    // Shared: a task may cancel itself while it runs.
    std::shared_ptr<std::function<void()>> run;
    // Zero once GLib has dropped the source, as for a one-shot that fell due during a hold;
    // cancel() and the destructor must then not remove it.
    guint source = 0;
    bool due = false;
};

int GlibScheduler::fire(void* data) {
    auto* task = static_cast<Task*>(data);
    GlibScheduler* owner = task->owner;
    const TimerId id = task->id;
    // Held, or work held earlier still waits for its catch-up: queue behind it, in order.
    if (owner->holds_ > 0 || owner->catchUp_) {
        // A timer that fires repeatedly during one hold is queued once: every(1) held for five
        // seconds leaves one entry and so one run.
        if (!task->due) {
            task->due = true;
            owner->due_.push_back(id);
        }
        if (task->repeat) return G_SOURCE_CONTINUE;
        task->source = 0;
        return G_SOURCE_REMOVE;
    }
    auto run = task->run;
    // Erased before the run, so a one-shot that cancels its own id finds nothing; the pointer
    // copied above keeps the function alive.
    if (!task->repeat) owner->tasks_.erase(id);
    intoLogic("scheduled task", *run);
    return owner->tasks_.count(id) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

int GlibScheduler::catchUp(void* data) {
    auto* self = static_cast<GlibScheduler*>(data);
    // Cleared first: this source ends on return, and a task that holds and releases must be able
    // to schedule another catch-up.
    self->catchUp_ = 0;
    while (self->holds_ == 0 && !self->due_.empty()) {
        const TimerId id = self->due_.front();
        self->due_.erase(self->due_.begin());
        // cancel() leaves the id in the queue; ids are not reused, so the lookup misses and the
        // entry is skipped.
        auto it = self->tasks_.find(id);
        if (it == self->tasks_.end() || !it->second->due) continue;
        it->second->due = false;
        auto run = it->second->run;
        if (!it->second->repeat) self->tasks_.erase(it);
        intoLogic("scheduled task", *run);
    }
    return G_SOURCE_REMOVE;
}

GlibScheduler::GlibScheduler() = default;

GlibScheduler::~GlibScheduler() {
    for (auto& [id, task] : tasks_)
        if (task->source) g_source_remove(task->source);
    if (catchUp_) g_source_remove(catchUp_);
}

Scheduler::TimerId GlibScheduler::add(double seconds, bool repeat, std::function<void()> run) {
    const TimerId id = next_++;
    auto task = std::make_unique<Task>(
        Task{this, id, repeat, std::make_shared<std::function<void()>>(std::move(run))});
    Task* raw = task.get();
    // Negative marks a post. Otherwise every(2) takes the whole-second timer, while every(2.5)
    // becomes 2500 ms.
    if (seconds < 0) {
        raw->source = g_idle_add_full(G_PRIORITY_DEFAULT, fire, raw, nullptr);
    } else {
        const double ms = std::round(seconds * 1000.0);
        // Whole-second repeating timers may be coalesced with others to save wake-ups.
        if (repeat && seconds >= 1 && std::fmod(seconds, 1.0) == 0)
            raw->source = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT,
                                                     static_cast<guint>(seconds), fire, raw,
                                                     nullptr);
        else
            raw->source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), fire,
                                             raw, nullptr);
    }
    tasks_.emplace(id, std::move(task));
    return id;
}

void GlibScheduler::post(std::function<void()> task) { add(-1, false, std::move(task)); }

Scheduler::TimerId GlibScheduler::after(double seconds, std::function<void()> task) {
    // Clamped to 0, or add() would take a negative delay for a post.
    return add(std::max(0.0, seconds), false, std::move(task));
}

Scheduler::TimerId GlibScheduler::every(double seconds, std::function<void()> task) {
    // A zero interval would spin the main loop.
    return add(std::max(0.001, seconds), true, std::move(task));
}

void GlibScheduler::cancel(TimerId id) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    if (it->second->source) g_source_remove(it->second->source);
    tasks_.erase(it);
}

void GlibScheduler::hold() { ++holds_; }

void GlibScheduler::release() {
    if (holds_ == 0 || --holds_ > 0) return;
    // Later, from the main loop itself: not inside the caller that closed the alert.
    if (!due_.empty() && !catchUp_)
        catchUp_ = g_idle_add_full(G_PRIORITY_DEFAULT, catchUp, this, nullptr);
}

}  // namespace orda::desk
