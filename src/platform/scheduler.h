#pragma once
#include <chrono>
#include <functional>

namespace orda {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// Main-context tasks and timers. Every callback runs on the main context.
class Scheduler {
public:
    using TimerId = unsigned;
    virtual ~Scheduler() = default;
    virtual TimePoint now() const = 0;
    virtual void post(std::function<void()> task) = 0;
    virtual TimerId after(double seconds, std::function<void()> task) = 0;
    virtual TimerId every(double seconds, std::function<void()> task) = 0;
    virtual void cancel(TimerId id) = 0;
};

}  // namespace orda
