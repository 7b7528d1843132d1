#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "platform/notifications.h"

typedef struct _GDBusProxy GDBusProxy;
typedef struct _GCancellable GCancellable;

namespace orda::desk {

// Desktop notifications through org.freedesktop.Notifications. Without a server every
// call is a quiet no-op.
class DbusNotifications : public Notifications {
public:
    DbusNotifications() = default;
    ~DbusNotifications() override;
    DbusNotifications(const DbusNotifications&) = delete;
    DbusNotifications& operator=(const DbusNotifications&) = delete;

    void requestAuthorization(std::function<void(bool)> done) override;
    void deliver(const Notification& note) override;
    void remove(const std::string& id) override;
    void setResponseHandler(
        std::function<void(const std::string& id, const std::string& action)> handler) override;

private:
    // Runs `step` once the proxy exists (or its creation failed: then proxy_ is null).
    void whenReady(std::function<void()> step);
    void signal(const char* name, void* parameters);
    void delivered(const std::string& id, unsigned call, uint32_t serverId);
    void close(uint32_t serverId);

    GDBusProxy* proxy_ = nullptr;
    GCancellable* cancel_ = nullptr;
    bool connecting_ = false, ready_ = false;
    std::vector<std::function<void()>> waiting_;
    std::map<std::string, uint32_t> serverIds_;  // our id → the server's id
    // Notify calls per id, and the last call a remove() covered: a reply to a call that was
    // removed before the server answered closes that notification at once.
    std::map<std::string, unsigned> calls_, removedUpTo_;
    std::function<void(const std::string&, const std::string&)> respond_;
};

}  // namespace orda::desk
