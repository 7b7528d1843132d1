#pragma once
#include <map>

#include "platform/scheduler.h"

namespace orda::test {

// Virtual time: nothing runs until the test advances the clock.
class FakeScheduler : public Scheduler {
public:
    TimePoint now() const override { return now_; }
    void post(std::function<void()> task) override;
    TimerId after(double seconds, std::function<void()> task) override;
    TimerId every(double seconds, std::function<void()> task) override;
    void cancel(TimerId id) override { timers_.erase(id); }

    // Runs every task due up to now + seconds, in time order, then stops there.
    void advance(double seconds);
    void runPosted() { advance(0); }
    void setNow(TimePoint t) { now_ = t; }
    size_t pendingTimers() const { return timers_.size(); }
    // Intervals of the repeating timers, in the order they were created.
    std::vector<double> repeatingIntervals() const;
    // Every timer in the order it was created: id, seconds until it is due, interval
    // (0 for a one-shot). runTimer runs one's task now, leaving its schedule alone.
    struct TimerInfo {
        TimerId id;
        double dueIn;
        double interval;
    };
    std::vector<TimerInfo> timers() const;
    void runTimer(TimerId id);

private:
    struct Timer {
        TimePoint due;
        double interval;  // 0: one shot
        std::function<void()> task;
        TimerId order;
    };
    TimerId add(double seconds, double interval, std::function<void()> task);

    TimePoint now_ = TimePoint(std::chrono::seconds(1'800'000'000));
    TimerId next_ = 1;
    std::map<TimerId, Timer> timers_;
};

}  // namespace orda::test
