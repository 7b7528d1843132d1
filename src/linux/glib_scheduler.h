#pragma once
#include <set>

#include "platform/scheduler.h"

namespace orda::desk {

// Tasks and timers as sources on the GLib main context.
class GlibScheduler : public Scheduler {
public:
    GlibScheduler() = default;
    ~GlibScheduler() override;
    GlibScheduler(const GlibScheduler&) = delete;
    GlibScheduler& operator=(const GlibScheduler&) = delete;

    TimePoint now() const override { return Clock::now(); }
    void post(std::function<void()> task) override;
    TimerId after(double seconds, std::function<void()> task) override;
    TimerId every(double seconds, std::function<void()> task) override;
    void cancel(TimerId id) override;

    struct Task;

private:
    TimerId add(double seconds, bool repeat, std::function<void()> task);
    std::set<TimerId> live_;  // sources not yet destroyed, so cancel never hits a stale id
};

}  // namespace orda::desk
