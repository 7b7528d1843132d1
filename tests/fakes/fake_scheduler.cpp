/*
 * Runs timers on a clock that moves only when told to. Posted, delayed and repeating work all goes
 * through add into one map, and advance keeps picking the earliest due timer, sets the clock to
 * its time and runs it. Ids and the order numbers that break ties come from the same counter.
 */
#include "fakes/fake_scheduler.h"

#include <algorithm>

namespace orda::test {

namespace {
Clock::duration secs(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

Scheduler::TimerId FakeScheduler::add(double seconds, double interval,
                                      std::function<void()> task) {
    TimerId id = next_++;
    timers_[id] = Timer{now_ + secs(seconds), interval, std::move(task), id};
    return id;
}

void FakeScheduler::post(std::function<void()> task) { add(0, 0, std::move(task)); }

Scheduler::TimerId FakeScheduler::after(double seconds, std::function<void()> task) {
    return add(seconds, 0, std::move(task));
}

Scheduler::TimerId FakeScheduler::every(double seconds, std::function<void()> task) {
    return add(seconds, seconds, std::move(task));
}

void FakeScheduler::advance(double seconds) {
    const TimePoint end = now_ + secs(seconds);
    for (;;) {
        // Chosen afresh each round, as a task may add or cancel timers. Work posted by a task is
        // due at once and still runs in this call.
        auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
            return a.second.due != b.second.due ? a.second.due < b.second.due
                                                : a.second.order < b.second.order;
        });
        if (next == timers_.end() || next->second.due > end) break;
        TimerId id = next->first;
        // Keeps the clock from going back when a timer is overdue, as after setNow has jumped
        // ahead.
        now_ = std::max(now_, next->second.due);
        auto task = next->second.task;
        if (next->second.interval > 0) {
            // Rescheduled before the task runs, so the task can cancel its own timer. every(5)
            // with advance(12) runs at 5 and 10 and is left due at 15. The fresh order number puts
            // it behind timers already waiting for the same moment.
            next->second.due += secs(next->second.interval);
            next->second.order = next_++;
        } else {
            timers_.erase(next);
        }
        task();
        (void)id;
    }
    now_ = end;
}

std::vector<double> FakeScheduler::repeatingIntervals() const {
    std::vector<double> out;
    for (const auto& [id, timer] : timers_)
        if (timer.interval > 0) out.push_back(timer.interval);
    return out;
}

std::vector<FakeScheduler::TimerInfo> FakeScheduler::timers() const {
    std::vector<TimerInfo> out;
    for (const auto& [id, timer] : timers_)
        out.push_back({id, std::chrono::duration<double>(timer.due - now_).count(), timer.interval});
    return out;
}

// A one-shot run this way stays in the map and runs again when due; an unknown id does nothing.
void FakeScheduler::runTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    auto task = it->second.task;  // the task may cancel or add timers
    task();
}

}  // namespace orda::test
