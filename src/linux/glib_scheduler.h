#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/scheduler.h"

namespace orda::desk {

// Tasks and timers as sources on the GLib main context.
class GlibScheduler : public Scheduler {
public:
    GlibScheduler();
    ~GlibScheduler() override;
    GlibScheduler(const GlibScheduler&) = delete;
    GlibScheduler& operator=(const GlibScheduler&) = delete;

    TimePoint now() const override { return Clock::now(); }
    void post(std::function<void()> task) override;
    TimerId after(double seconds, std::function<void()> task) override;
    TimerId every(double seconds, std::function<void()> task) override;
    void cancel(TimerId id) override;

    // While held (a modal alert runs its own loop), what falls due waits; after the last
    // release each waiting task or timer runs once, in the order it fell due.
    void hold();
    void release();
    bool held() const { return holds_ > 0; }

    struct Task;

private:
    TimerId add(double seconds, bool repeat, std::function<void()> task);
    static int fire(void* data);
    static int catchUp(void* data);

    std::map<TimerId, std::unique_ptr<Task>> tasks_;  // ours, so cancel never hits a stale id
    std::vector<TimerId> due_;                         // fell due while held
    TimerId next_ = 1;
    int holds_ = 0;
    unsigned catchUp_ = 0;
};

}  // namespace orda::desk
