#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/notifications.h"

typedef struct _GDBusProxy GDBusProxy;
typedef struct _GCancellable GCancellable;

namespace orda::desk {

// Desktop notifications through org.freedesktop.Notifications. Without a server every
// call is a quiet no-op. The server may come and go during the run: authorisation follows
// its name owner, and its capabilities are asked again for each new owner.
class DbusNotifications : public Notifications {
public:
    DbusNotifications() = default;
    ~DbusNotifications() override;
    DbusNotifications(const DbusNotifications&) = delete;
    DbusNotifications& operator=(const DbusNotifications&) = delete;

    // `done` runs once with the answer, and again whenever the answer changes.
    void requestAuthorization(std::function<void(bool)> done) override;
    void deliver(const Notification& note) override;
    void remove(const std::string& id) override;
    void setResponseHandler(
        std::function<void(const std::string& id, const std::string& action)> handler) override;

    // The body as sent: escaped for a server that reads markup in it.
    static std::string bodyFor(const std::string& body, bool markup);

    // Ids with a Notify call not yet finished (what this object still remembers per call).
    size_t unfinishedIds() const { return calls_.size(); }

private:
    // Runs `step` once the proxy exists and the server's capabilities are known (or the
    // proxy's creation failed: then proxy_ is null).
    void whenReady(std::function<void()> step);
    void askCapabilities();
    void ownerChanged();
    void authorise(bool granted);
    // Answers whether the bus can start a notification server (ListActivatableNames).
    void whenActivatable(std::function<void(bool)> answer);
    struct Pending {
        DbusNotifications* self;
        unsigned generation;
        std::function<void(bool)> answer;
    };
    void send(const Notification& note, unsigned call);
    void signal(const char* name, void* parameters);
    void delivered(const std::string& id, unsigned call, std::optional<uint32_t> serverId,
                   unsigned generation);
    void close(uint32_t serverId);
    void finished(const std::string& id);  // one call of `id` answered or dropped

    GDBusProxy* proxy_ = nullptr;
    GCancellable* cancel_ = nullptr;
    bool connecting_ = false, ready_ = false, markup_ = false;
    unsigned generation_ = 0;  // of the name owner: answers about an earlier one are stale
    std::vector<std::function<void()>> waiting_;
    std::map<std::string, uint32_t> serverIds_;  // our id → the server's id
    // Notify calls per id while any is unfinished, and the last call a remove() covered: a
    // reply to a call that was removed before the server answered closes that notification
    // at once. Ids come from the server; once all their calls are done they are forgotten.
    struct Calls {
        unsigned last = 0, removedUpTo = 0;
        unsigned open = 0;  // delivered, neither answered nor dropped yet
    };
    std::map<std::string, Calls> calls_;
    // A note whose earlier Notify is unanswered waits here (the latest one per id), so it
    // can replace the first once that one's server id is known.
    std::map<std::string, bool> inFlight_;
    std::map<std::string, std::pair<Notification, unsigned>> queued_;
    std::function<void(bool)> authorised_;
    std::optional<bool> granted_;
    std::function<void(const std::string&, const std::string&)> respond_;
};

}  // namespace orda::desk
