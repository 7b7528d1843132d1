/*
 * Registers one global shortcut with the desktop portal over D-Bus and calls back when it is
 * pressed. The steps form a chain in which each answer starts the next: session bus, interface
 * version, portal owner, CreateSession, BindShortcuts. Plain method calls go through call(); the
 * two portal requests go through request(), whose real result arrives later as a Response signal.
 * Both Response and Activated end up in signal(), which checks them against the stored owner,
 * path, session and id. A failure at any step leads to giveUp(), which ends the chain and records
 * the first outcome.
 */
#include "linux/global_shortcuts.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr int kCallTimeoutMs = 10000;
constexpr size_t kMaxPath = 1024;

// Cancellation happens only in the destructor, so callbacks use this test to learn that their
// object is gone before they touch it.
bool cancelled(const GError* error) {
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Our unique name as the portal writes it into request and session paths: ":1.42" → "1_42".
std::string senderElement(GDBusConnection* bus) {
    std::string name = text(g_dbus_connection_get_unique_name(bus));
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

// A string or object path of the results, when it is a sane object path.
std::string pathIn(GVariant* results, const char* key) {
    // Looked up without a fixed type, because the path is accepted as a string or as an object
    // path. A wrong type, more than 1024 bytes or malformed syntax gives an empty result, which
    // the caller treats as no session.
    GVariant* v = g_variant_lookup_value(results, key, nullptr);
    if (!v) return "";
    std::string r;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)) {
        gsize n = 0;
        const char* s = g_variant_get_string(v, &n);
        if (n <= kMaxPath && g_variant_is_object_path(s)) r = s;
    }
    g_variant_unref(v);
    return r;
}

// Returns a floating variant: the message it is packed into takes ownership, so callers must not
// unref it.
GVariant* tokenOptions(const std::string& handle, const std::string& session) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(handle.c_str()));
    if (!session.empty())
        g_variant_builder_add(&b, "{sv}", "session_handle_token", g_variant_new_string(session.c_str()));
    return g_variant_builder_end(&b);
}

}  // namespace

PortalShortcuts::~PortalShortcuts() {
    // Cancelled first, so that calls still in flight come back as cancelled and their answers,
    // which hold this pointer, are not run.
    if (cancel_) {
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
    }
    if (bus_) {
        // Signal handlers also carry this pointer and are not covered by the cancellable, so they
        // must be unsubscribed separately.
        if (responseWatch_) g_dbus_connection_signal_unsubscribe(bus_, responseWatch_);
        if (activatedWatch_) g_dbus_connection_signal_unsubscribe(bus_, activatedWatch_);
        closeSession();
        g_object_unref(bus_);
    }
}

void PortalShortcuts::bind(const std::string& id, const std::string& description,
                           const std::string& trigger, std::function<void()> activated) {
    // A non-empty id_ doubles as the mark that bind() was used. A call with an empty id is ignored
    // without using up the one attempt.
    if (!id_.empty() || id.empty()) return;
    id_ = id;
    description_ = description;
    trigger_ = trigger;
    activated_ = std::move(activated);
    cancel_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, +[](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        // Must come before data is cast and used: after a cancellation it points to a destroyed
        // object.
        if (cancelled(error)) {
            g_error_free(error);
            return;  // destroyed meanwhile
        }
        auto* self = static_cast<PortalShortcuts*>(data);
        if (!bus) {
            self->giveUp("no portal", text(error ? error->message : nullptr));
            if (error) g_error_free(error);
            return;
        }
        // The reference from g_bus_get_finish is kept here and given back in the destructor.
        self->bus_ = bus;
        // The interface's version first: a portal without it answers with an error.
        self->call(kPath, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", kShortcuts, "version"), "(v)",
                   [self](GVariant* reply, const char* error) {
                       if (!reply) return self->giveUp("no portal", text(error));
                       self->versionKnown(reply);
                   });
    }, this);
}

void PortalShortcuts::call(const char* path, const char* iface, const char* method, GVariant* params,
                           const char* replyType, Answer answer) {
    // Only the exact bus interface is addressed to the bus daemon. The Properties interface has a
    // longer name, does not match, and so goes to the portal as intended.
    const bool toBus = g_str_equal(iface, "org.freedesktop.DBus");
    g_dbus_connection_call(
        bus_, toBus ? "org.freedesktop.DBus" : kPortal, path, iface, method, params,
        G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // The answer was allocated for this one call; taking it into a unique_ptr frees it on
            // the cancelled path too.
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // Either reply or error is null. Both are freed right after the answer returns, so an
            // answer must copy whatever it wants to keep.
            if (!cancelled(error))
                intoLogic("global shortcut", [&] { (*answer)(reply, error ? error->message : nullptr); });
            if (reply) g_variant_unref(reply);
            if (error) g_error_free(error);
        },
        new Answer(std::move(answer)));
}

void PortalShortcuts::versionKnown(GVariant* reply) {
    // The property arrives wrapped in a variant. Its type is checked before it is read, and the
    // result is computed before the unref.
    GVariant* v = nullptr;
    g_variant_get(reply, "(v)", &v);
    const bool ok = g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(v) >= 1;
    g_variant_unref(v);
    if (!ok) return giveUp("no portal", "the portal's GlobalShortcuts has no usable version");
    // Signals are taken from the portal's own connection only.
    call("/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kPortal),
         "(s)", [this](GVariant* owner, const char* error) {
             if (!owner) return giveUp("no portal", text(error));
             ownerKnown(owner);
         });
}

void PortalShortcuts::ownerKnown(GVariant* reply) {
    const char* owner = nullptr;
    // The string is borrowed from the reply, hence the copy into owner_. Unique bus names start
    // with a colon; anything else could not be matched against a signal's sender.
    g_variant_get(reply, "(&s)", &owner);
    owner_ = text(owner);
    if (owner_.empty() || owner_[0] != ':') return giveUp("no portal", "the portal has no owner");
    // Subscribed before a session exists; signal() drops Activated until session_ is set.
    activatedWatch_ = g_dbus_connection_signal_subscribe(
        bus_, owner_.c_str(), kShortcuts, "Activated", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char* sender, const char* path, const char* iface,
            const char* member, GVariant* params, gpointer self) {
            static_cast<PortalShortcuts*>(self)->signal(sender, path, iface, member, params);
        },
        this, nullptr);
    createSession();
}

void PortalShortcuts::awaitResponse(const std::string& path, std::function<void(uint32_t, GVariant*)> done) {
    // One request is awaited at a time: a new wait replaces the previous subscription, path and
    // handler.
    dropResponseWatch();
    requestPath_ = path;
    responseDone_ = std::move(done);
    responseWatch_ = g_dbus_connection_signal_subscribe(
        bus_, owner_.c_str(), kRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char* sender, const char* p, const char* iface, const char* member,
            GVariant* params, gpointer self) {
            static_cast<PortalShortcuts*>(self)->signal(sender, p, iface, member, params);
        },
        this, nullptr);
}

void PortalShortcuts::dropResponseWatch() {
    if (responseWatch_) g_dbus_connection_signal_unsubscribe(bus_, responseWatch_);
    // With the id at zero a second drop does nothing, so giveUp() may call this at any stage. The
    // handler itself is left to the callers, which replace, take or clear it.
    responseWatch_ = 0;
    requestPath_.clear();
}

void PortalShortcuts::request(const char* method, const std::function<GVariant*(GVariant* options)>& params,
                              const std::string& sessionToken, const char* failState,
                              std::function<void(uint32_t, GVariant*)> done) {
    // The token lets the request path be worked out in advance. For the unique name ":1.42" the
    // first request gets "orda_1" and the path
    // "/org/freedesktop/portal/desktop/request/1_42/orda_1"; the next one gets "orda_2".
    const std::string handle = "orda_" + std::to_string(++tokens_);
    const std::string predicted = std::string(kPath) + "/request/" + senderElement(bus_) + "/" + handle;
    // Subscribed before the call, so a quick Response is not missed.
    awaitResponse(predicted, done);
    call(kPath, kShortcuts, method, params(tokenOptions(handle, sessionToken)), "(o)",
         [this, predicted, failState, done](GVariant* reply, const char* error) {
             if (!reply) return giveUp(failState, text(error));
             const char* path = nullptr;
             g_variant_get(reply, "(&o)", &path);
             // An older portal may choose its own request path.
             if (predicted != path && requestPath_ == predicted) awaitResponse(path, done);
         });
}

void PortalShortcuts::createSession() {
    request("CreateSession",
            [](GVariant* options) { return g_variant_new("(@a{sv})", options); },
            "orda_sitzung", "no portal",
            [this](uint32_t code, GVariant* results) { sessionCreated(code, results); });
}

void PortalShortcuts::sessionCreated(uint32_t code, GVariant* results) {
    // Code 0 is success; any other code means the request was cancelled or ended otherwise.
    if (code != 0) return giveUp("refused", "the portal made no session");
    session_ = pathIn(results, "session_handle");
    if (session_.empty()) return giveUp("refused", "the portal named no session");
    // request() builds the parameters before it returns, so the session path and shortcut fields
    // are read as they stand now.
    request("BindShortcuts",
            [this](GVariant* options) {
                GVariantBuilder info;
                g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&info, "{sv}", "description",
                                      g_variant_new_string(description_.c_str()));
                if (!trigger_.empty())
                    g_variant_builder_add(&info, "{sv}", "preferred_trigger",
                                          g_variant_new_string(trigger_.c_str()));
                GVariantBuilder list;
                g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
                // The shortcut list has a single entry, the id with its properties. The trigger in
                // them is a preference only; the desktop may assign other keys.
                g_variant_builder_add(&list, "(s@a{sv})", id_.c_str(), g_variant_builder_end(&info));
                return g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(),
                                     g_variant_builder_end(&list), "", options);
            },
            "", "refused", [this](uint32_t code, GVariant* results) { bound(code, results); });
}

void PortalShortcuts::bound(uint32_t code, GVariant* results) {
    if (code != 0) return giveUp("refused", "the shortcut was not bound");
    // The keys the desktop chose, as it describes them, for the log.
    std::string keys;
    if (GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
        GVariantIter it;
        g_variant_iter_init(&it, list);
        const char* id = nullptr;
        GVariant* props = nullptr;
        // The id is borrowed from the list, but each props is a new reference and has to be
        // released in every round.
        while (g_variant_iter_next(&it, "(&s@a{sv})", &id, &props)) {
            const char* description = nullptr;
            if (id_ == id && g_variant_lookup(props, "trigger_description", "&s", &description))
                keys = std::string(description).substr(0, 100);
            g_variant_unref(props);
        }
        g_variant_unref(list);
    }
    state_ = "bound";
    g_debug("global shortcut %s bound: %s", id_.c_str(), keys.c_str());
}

void PortalShortcuts::signal(const char* sender, const char* path, const char* iface, const char* member,
                             GVariant* params) {
    // The bus filters by sender already; a stray message from anyone else is ignored here.
    if (owner_ != text(sender)) return;
    if (g_str_equal(iface, kRequest) && g_str_equal(member, "Response")) {
        // The type is checked before unpacking, since g_variant_get requires a matching format.
        if (requestPath_ != text(path) || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
        uint32_t code = 2;
        GVariant* results = nullptr;
        g_variant_get(params, "(u@a{sv})", &code, &results);
        // Handler and watch are taken down before the handler runs. After CreateSession it starts
        // BindShortcuts, which installs a new watch and handler; clearing afterwards would remove
        // those instead.
        auto done = std::exchange(responseDone_, nullptr);
        dropResponseWatch();
        if (done) intoLogic("global shortcut", [&] { done(code, results); });
        g_variant_unref(results);
        return;
    }
    if (g_str_equal(iface, kShortcuts) && g_str_equal(member, "Activated")) {
        if (session_.empty() || !g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session = nullptr;
        const char* id = nullptr;
        g_variant_get(params, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
        // The portal sends Activated for other sessions too, so session and id must both match
        // ours.
        if (session_ != session || id_ != id || !activated_) return;
        intoLogic("global shortcut", activated_);
    }
}

void PortalShortcuts::closeSession() {
    if (session_.empty()) return;
    // No callback, so the reply is not awaited, and the flag keeps the bus from starting a portal
    // just to close a session. Clearing the path afterwards makes a later call, such as the
    // destructor's after giveUp(), do nothing.
    g_dbus_connection_call(bus_, owner_.c_str(), session_.c_str(), "org.freedesktop.portal.Session", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    session_.clear();
}

void PortalShortcuts::giveUp(const char* state, const std::string& why) {
    dropResponseWatch();
    // Dropped so that no later Response can continue the chain. When giveUp() is reached from such
    // a handler, signal() holds that one in a local variable, so it is not destroyed while
    // running.
    responseDone_ = nullptr;
    // A session whose shortcut was refused has nothing left to tell us.
    closeSession();
    if (!state_.empty()) return;  // said once
    state_ = state;
    // Most desktops have no such portal: that is no fault, and worth a debug line only.
    if (g_str_equal(state, "no portal"))
        g_debug("global shortcut: no portal (%s)", why.c_str());
    else
        g_message("global shortcut: %s", why.c_str());
}

}  // namespace orda::desk
