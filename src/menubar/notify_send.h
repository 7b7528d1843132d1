#pragma once
#include <deque>
#include <memory>

#include "platform/processes.h"
#include "platform/scheduler.h"

namespace orda {

// The notification fallback through /usr/bin/notify-send, one process at a time: without a
// notification server each one may wait a long while for D-Bus activation, and a burst of
// them would pile up processes. A short queue waits; what does not fit is dropped.
class NotifySend {
public:
    static constexpr size_t kQueue = 5;        // waiting behind the running one
    static constexpr double kLongest = 15;     // seconds one may run before it is stopped
    static constexpr double kCheck = 0.25;     // how often a running one is looked at

    NotifySend(Processes& processes, Scheduler& scheduler)
        : processes_(processes), scheduler_(scheduler) {}
    ~NotifySend();
    NotifySend(const NotifySend&) = delete;
    NotifySend& operator=(const NotifySend&) = delete;

    void show(const std::string& title, const std::string& text);
    size_t waiting() const { return queue_.size(); }

private:
    void next();
    void check();

    Processes& processes_;
    Scheduler& scheduler_;
    std::deque<ProcessSpec> queue_;
    std::shared_ptr<ChildProcess> running_;
    TimePoint started_{};
    Scheduler::TimerId timer_ = 0;
};

}  // namespace orda
