#pragma once
#include <functional>
#include <string>
#include <vector>

namespace orda {

struct NotificationAction {
    std::string key;
    std::string label;
};

struct Notification {
    std::string id;
    std::string title;
    std::string body;
    std::vector<NotificationAction> actions;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    // `done(granted)` runs on the main context, and again whenever the answer changes
    // (a notification server appeared or went away).
    virtual void requestAuthorization(std::function<void(bool)> done) = 0;
    virtual void deliver(const Notification& note) = 0;
    virtual void remove(const std::string& id) = 0;
    // A click ("default") or an action key on a delivered notification.
    virtual void setResponseHandler(
        std::function<void(const std::string& id, const std::string& action)> handler) = 0;
};

}  // namespace orda
