#include "linux/dbus_notifications.h"

#include <gio/gio.h>

#include "linux/glib_util.h"

namespace orda::desk {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// Context of one asynchronous call; `self` is only used when the call was not cancelled,
// which the destructor guarantees for every call still running.
template <class Extra>
struct Call {
    DbusNotifications* self;
    Extra extra;
};
}  // namespace

DbusNotifications::~DbusNotifications() {
    if (cancel_) {
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
    }
    if (proxy_) {
        g_signal_handlers_disconnect_by_data(proxy_, this);
        g_object_unref(proxy_);
    }
}

void DbusNotifications::whenReady(std::function<void()> step) {
    if (ready_) {
        step();
        return;
    }
    waiting_.push_back(std::move(step));
    if (connecting_) return;
    connecting_ = true;
    cancel_ = g_cancellable_new();
    g_dbus_proxy_new_for_bus(
        G_BUS_TYPE_SESSION,
        GDBusProxyFlags(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                        G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION),
        nullptr, kName, kPath, kName, cancel_,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
            if (!proxy && cancelled(error)) {
                g_error_free(error);
                return;
            }
            auto* self = static_cast<DbusNotifications*>(data);
            if (error) {
                g_message("notifications unavailable: %s", error->message);
                g_error_free(error);
            }
            self->proxy_ = proxy;
            if (proxy)
                g_signal_connect(proxy, "g-signal",
                                 G_CALLBACK(+[](GDBusProxy*, const char*, const char* name,
                                                GVariant* parameters, gpointer me) {
                                     static_cast<DbusNotifications*>(me)->signal(name, parameters);
                                 }),
                                 self);
            self->ready_ = true;
            auto steps = std::move(self->waiting_);
            for (auto& step : steps) step();
        },
        this);
}

void DbusNotifications::requestAuthorization(std::function<void(bool)> done) {
    whenReady([this, done = std::move(done)]() mutable {
        if (!proxy_) {
            intoLogic("notification authorisation", [&] { done(false); });
            return;
        }
        // "Granted" means a server answers; asking also starts an activatable one.
        using Ctx = Call<std::function<void(bool)>>;
        g_dbus_proxy_call(
            proxy_, "GetServerInformation", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
                GError* error = nullptr;
                GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
                if (!reply && cancelled(error)) {
                    g_error_free(error);
                    return;
                }
                if (error) g_error_free(error);
                if (reply) g_variant_unref(reply);
                intoLogic("notification authorisation", [&] { ctx->extra(reply != nullptr); });
            },
            new Ctx{this, std::move(done)});
    });
}

void DbusNotifications::deliver(const Notification& note) {
    const unsigned call = ++calls_[note.id];
    whenReady([this, note, call] {
        if (!proxy_) return;
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "Öffnen");
        for (const auto& action : note.actions) {
            g_variant_builder_add(&actions, "s", action.key.c_str());
            g_variant_builder_add(&actions, "s", action.label.c_str());
        }
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
        g_variant_builder_add(&hints, "{sv}", "sound-name",
                              g_variant_new_string("message-new-instant"));
        auto known = serverIds_.find(note.id);
        const guint32 replaces = known == serverIds_.end() ? 0 : known->second;

        struct Sent {
            std::string id;
            unsigned call;
        };
        using Ctx = Call<Sent>;
        g_dbus_proxy_call(
            proxy_, "Notify",
            g_variant_new("(susssasa{sv}i)", "Orda Viza", replaces, kAppId, note.title.c_str(),
                          note.body.c_str(), &actions, &hints, -1),
            G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
                GError* error = nullptr;
                GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
                if (!reply) {
                    if (!cancelled(error)) g_message("Notify: %s", error->message);
                    g_error_free(error);
                    return;
                }
                guint32 serverId = 0;
                g_variant_get(reply, "(u)", &serverId);
                g_variant_unref(reply);
                ctx->self->delivered(ctx->extra.id, ctx->extra.call, serverId);
            },
            new Ctx{this, {note.id, call}});
    });
}

void DbusNotifications::delivered(const std::string& id, unsigned call, uint32_t serverId) {
    if (auto removed = removedUpTo_.find(id); removed != removedUpTo_.end() && call <= removed->second) {
        close(serverId);
        return;
    }
    serverIds_[id] = serverId;
}

void DbusNotifications::close(uint32_t serverId) {
    if (!proxy_) return;
    g_dbus_proxy_call(proxy_, "CloseNotification", g_variant_new("(u)", serverId),
                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void DbusNotifications::remove(const std::string& id) {
    if (auto sent = calls_.find(id); sent != calls_.end()) removedUpTo_[id] = sent->second;
    if (auto known = serverIds_.find(id); known != serverIds_.end()) {
        close(known->second);
        serverIds_.erase(known);
    }
}

void DbusNotifications::setResponseHandler(
    std::function<void(const std::string&, const std::string&)> handler) {
    respond_ = std::move(handler);
}

void DbusNotifications::signal(const char* name, void* data) {
    auto* parameters = static_cast<GVariant*>(data);
    auto ordaId = [this](guint32 serverId) -> const std::string* {
        for (const auto& [id, known] : serverIds_)
            if (known == serverId) return &id;
        return nullptr;
    };
    if (g_strcmp0(name, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 serverId = 0;
        const char* action = nullptr;
        g_variant_get(parameters, "(u&s)", &serverId, &action);
        const std::string* id = ordaId(serverId);
        if (id && respond_) {
            const std::string ours = *id, key = action;
            intoLogic("notification response", [&] { respond_(ours, key); });
        }
    } else if (g_strcmp0(name, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 serverId = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &serverId, &reason);
        if (const std::string* id = ordaId(serverId)) serverIds_.erase(*id);
    }
}

}  // namespace orda::desk
