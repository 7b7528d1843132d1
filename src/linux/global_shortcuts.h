#pragma once
#include <functional>
#include <string>

#include "platform/global_shortcuts.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GVariant GVariant;

namespace orda::desk {

// One global shortcut through the desktop portal (org.freedesktop.portal.GlobalShortcuts on
// org.freedesktop.portal.Desktop): a session, the shortcut bound to it, and its Activated
// signal, taken only from the portal's own connection and for this session and id. Every
// step is asynchronous; without the portal or its interface, or when the user or the
// portal declines, nothing happens and one line goes to the log.
class PortalShortcuts : public GlobalShortcuts {
public:
    PortalShortcuts() = default;
    ~PortalShortcuts() override;
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // Once; a second call is ignored.
    void bind(const std::string& id, const std::string& description, const std::string& trigger,
              std::function<void()> activated) override;

    // What happened so far, for tests: "", "no portal", "refused", "bound".
    const std::string& state() const { return state_; }

private:
    using Answer = std::function<void(GVariant* reply, const char* error)>;
    void call(const char* path, const char* iface, const char* method, GVariant* params,
              const char* replyType, Answer answer);
    void versionKnown(GVariant* reply);
    void ownerKnown(GVariant* reply);
    // A portal request (its options get the handle token, and `sessionToken` when not
    // empty); `done` gets the Response's code and results, a failed call gives up as
    // `failState`.
    void request(const char* method, const std::function<GVariant*(GVariant* options)>& params,
                 const std::string& sessionToken, const char* failState,
                 std::function<void(uint32_t, GVariant*)> done);
    void createSession();
    // Waits for the Response of the request at `path`; `done` gets its code and results.
    void awaitResponse(const std::string& path, std::function<void(uint32_t, GVariant*)> done);
    void sessionCreated(uint32_t code, GVariant* results);
    void bound(uint32_t code, GVariant* results);
    void signal(const char* sender, const char* path, const char* iface, const char* member,
                GVariant* params);
    void closeSession();  // the portal ends it with our connection too; this is the polite way
    void giveUp(const char* state, const std::string& why);
    void dropResponseWatch();

    GDBusConnection* bus_ = nullptr;
    GCancellable* cancel_ = nullptr;
    std::string id_, description_, trigger_;
    std::function<void()> activated_;
    std::string owner_;    // the portal's unique name
    std::string session_;  // our session's object path, once created
    std::string requestPath_;
    std::function<void(uint32_t, GVariant*)> responseDone_;
    unsigned responseWatch_ = 0, activatedWatch_ = 0;
    unsigned tokens_ = 0;
    std::string state_;
};

}  // namespace orda::desk
