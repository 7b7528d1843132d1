/*
 * Runs queued notify-send calls one after another without blocking: show starts an idle queue,
 * next launches a child and arms a timer, and check polls it, stops it when overdue and moves on
 * to next.
 */
#include "menubar/notify_send.h"

namespace orda {

NotifySend::~NotifySend() {
    // The callback uses this object, so it must not fire after destruction.
    if (timer_) scheduler_.cancel(timer_);
}

void NotifySend::show(const std::string& title, const std::string& text) {
    if (queue_.size() >= kQueue) return;
    ProcessSpec spec;
    spec.program = "/usr/bin/notify-send";
    // "--": a text beginning with "-" is no option.
    spec.args = {"--", title, text};
    queue_.push_back(std::move(spec));
    if (!running_) next();
}

void NotifySend::next() {
    // Entries that fail to start are passed over, so they do not hold up the rest.
    while (!running_ && !queue_.empty()) {
        ProcessSpec spec = std::move(queue_.front());
        queue_.pop_front();
        running_ = processes_.spawn(spec).process;  // a failure to start is ignored
    }
    if (running_) {
        started_ = scheduler_.now();
        timer_ = scheduler_.after(kCheck, [this] { check(); });
    }
}

void NotifySend::check() {
    timer_ = 0;
    if (running_ && running_->running()) {
        if (scheduler_.now() - started_ < std::chrono::duration<double>(kLongest)) {
            timer_ = scheduler_.after(kCheck, [this] { check(); });
            return;
        }
        running_->terminate();
    }
    running_.reset();
    next();
}

}  // namespace orda
