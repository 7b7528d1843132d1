/*
 * Sends desktop notifications over the session bus and passes clicks on their actions back to a
 * handler. The first request creates the proxy; until the server's capabilities are known, steps
 * wait in waiting_ and then run in order. Per note id a single Notify is under way at a time,
 * because the id the server answers with is what lets the next one replace it. Each change of the
 * bus name's owner raises generation_, and answers to questions asked under an older number are
 * dropped. Bus callbacks hold a plain pointer to the object, so they must check for cancellation
 * before touching it.
 */
#include "linux/dbus_notifications.h"

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "linux/glib_util.h"
#include "linux/shown_text.h"
#include "platform/i18n.h"

namespace orda::desk {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr size_t kMaxActions = 8;

// A null error counts as not cancelled, so callers may pass whatever the finish call left behind.
bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

using Answer = std::function<void(GVariant* reply, GError* error)>;

// Calls `method`; `answer` gets the reply or, when there is none, the error, unless the
// call was cancelled: the destructor cancels every call still running, so an answer may
// use the object that made the call.
void callProxy(GDBusProxy* proxy, const char* method, GVariant* params, GCancellable* cancel,
               Answer answer) {
    // The Answer lives on the heap until GIO calls back, which it does once even for a cancelled
    // call, so the unique_ptr there frees it on each path. The reply is only lent to the answer:
    // whatever should outlast it has to be copied or referenced.
    g_dbus_proxy_call(
        proxy, method, params, G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
            if (reply || !cancelled(error)) (*answer)(reply, error);
            if (reply) g_variant_unref(reply);
            if (error) g_error_free(error);
        },
        new Answer(std::move(answer)));
}
}  // namespace

DbusNotifications::~DbusNotifications() {
    // Cancelling comes first: callbacks still to come then find the cancelled error and leave
    // without using the object. cancel_ is null if nothing ever asked for the proxy.
    if (cancel_) {
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
    }
    if (proxy_) {
        // A running call keeps its own reference to the proxy, so the proxy may outlive this
        // object; its signal handlers must not.
        g_signal_handlers_disconnect_by_data(proxy_, this);
        g_object_unref(proxy_);
    }
}

std::string DbusNotifications::bodyFor(const std::string& body, bool markup) {
    // A server without "body-markup" shows the text literally, so escapes would be visible there.
    // One with it would read the sign in "5 < 6" as the start of a tag.
    if (!markup) return body;
    GChars escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    return escaped.get();
}

// Runs `step` at once when ready, otherwise queues it, and the first caller starts the connection.
// Ready does not mean connected: after a failed connection steps run with proxy_ null, so each
// step has to check it. A step may run long after the caller returned and must own what it
// captures.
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
            // This test must stay ahead of the cast below: after a cancel `data` points to a
            // destroyed object.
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
            if (!proxy) {
                self->ready_ = true;
                // The queue is moved out before it runs, so a step that calls whenReady again
                // cannot change the vector being walked.
                auto steps = std::move(self->waiting_);
                for (auto& step : steps) step();
                return;
            }
            g_signal_connect(proxy, "g-signal",
                             G_CALLBACK(+[](GDBusProxy*, const char*, const char* name,
                                            GVariant* parameters, gpointer me) {
                                 static_cast<DbusNotifications*>(me)->signal(name, parameters);
                             }),
                             self);
            g_signal_connect(proxy, "notify::g-name-owner",
                             G_CALLBACK(+[](GObject*, GParamSpec*, gpointer me) {
                                 static_cast<DbusNotifications*>(me)->ownerChanged();
                             }),
                             self);
            self->askCapabilities();
        },
        this);
}

// Asking also starts an activatable server. Until the answer, notes wait.
void DbusNotifications::askCapabilities() {
    // Steps arriving from now on queue again, even if an earlier server had already answered,
    // because markup_ may differ for the new one.
    ready_ = false;
    callProxy(proxy_, "GetCapabilities", nullptr, cancel_,
              [self = this, generation = generation_](GVariant* reply, GError*) {
                  if (generation != self->generation_) return;  // a newer owner is being asked
                  // An error or an unexpected reply type leaves markup_ false but still opens the
                  // queue, so notes go out as plain text instead of waiting forever.
                  self->markup_ = false;
                  if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
                      GVariantIter* caps = nullptr;
                      const char* cap = nullptr;
                      g_variant_get(reply, "(as)", &caps);
                      while (g_variant_iter_loop(caps, "&s", &cap))
                          if (g_strcmp0(cap, "body-markup") == 0) self->markup_ = true;
                      g_variant_iter_free(caps);
                  }
                  self->ready_ = true;
                  auto steps = std::move(self->waiting_);
                  for (auto& step : steps) step();
              });
}

void DbusNotifications::ownerChanged() {
    // Raised before askCapabilities() copies it, so that the new question carries the new number
    // and those still running become stale.
    ++generation_;
    serverIds_.clear();  // a new server knows none of the earlier ids
    GChars owner(g_dbus_proxy_get_name_owner(proxy_));
    if (owner) {
        askCapabilities();
        authorise(true);
        return;
    }
    if (!ready_) {
        // The answer being waited for came from an owner that is gone: wait no longer.
        markup_ = false;
        ready_ = true;
        auto steps = std::move(waiting_);
        for (auto& step : steps) step();
    }
    // Daemons that quit when idle (MATE's) are started again by the bus at the next
    // Notify: while the name is activatable, notifications stay allowed.
    whenActivatable([this](bool activatable) { authorise(activatable); });
}

// Asks the bus itself whether the server's name can be started on demand. A failed call answers
// false; a cancelled or outdated one gives no answer at all.
void DbusNotifications::whenActivatable(std::function<void(bool)> answer) {
    g_dbus_connection_call(
        g_dbus_proxy_get_connection(proxy_), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply && cancelled(error)) {
                g_error_free(error);
                return;  // the object is gone
            }
            if (error) g_error_free(error);
            bool found = false;
            if (reply) {
                GVariantIter* names = nullptr;
                const char* name = nullptr;
                g_variant_get(reply, "(as)", &names);
                while (!found && g_variant_iter_loop(names, "&s", &name))
                    found = g_strcmp0(name, kName) == 0;
                g_variant_iter_free(names);
                g_variant_unref(reply);
            }
            auto* self = pending->self;
            // A newer owner came meanwhile: its own answer counts.
            if (pending->generation != self->generation_) return;
            pending->answer(found);
        },
        new Pending{this, generation_, std::move(answer)});
}

void DbusNotifications::authorise(bool granted) {
    // Reports changes only: a restarted server that is granted again stays silent.
    if (granted_ == granted) return;
    granted_ = granted;
    if (authorised_) intoLogic("notification authorisation", [&] { authorised_(granted); });
}

void DbusNotifications::requestAuthorization(std::function<void(bool)> done) {
    authorised_ = std::move(done);
    whenReady([this] {
        if (!proxy_) {
            granted_ = false;
            // Called directly, since authorise(false) would say nothing if granted_ were false
            // already, and the caller is waiting for an answer.
            if (authorised_) intoLogic("notification authorisation", [&] { authorised_(false); });
            return;
        }
        // "Granted" means a server answers (asking starts an activatable one), or one
        // can be started when needed.
        callProxy(proxy_, "GetServerInformation", nullptr, cancel_,
                  [self = this](GVariant* reply, GError*) {
                      if (reply) return self->authorise(true);
                      self->whenActivatable([self](bool can) { self->authorise(can); });
                  });
    });
}

void DbusNotifications::deliver(const Notification& note) {
    // Numbered before any waiting, so remove() can cover a note that has not been sent yet. Each
    // deliver() raises `open` once and must be matched by one finished(). Three quick notes with
    // one id: call 1 is sent, 2 is queued, 3 takes the place of 2 and finishes it; when 1 is
    // answered, 3 goes out.
    Calls& calls = calls_[note.id];
    const unsigned call = ++calls.last;
    ++calls.open;
    whenReady([this, note, call] {
        if (!proxy_) return finished(note.id);
        if (inFlight_.count(note.id)) {
            // Replaces the first once its id is known; an earlier one waiting is dropped.
            if (!queued_.insert_or_assign(note.id, std::pair{note, call}).second)
                finished(note.id);
            return;
        }
        send(note, call);
    });
}

void DbusNotifications::send(const Notification& note, unsigned call) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The array holds pairs of key and label. "default" stands for a click on the notification
    // itself and does not count towards kMaxActions, so up to nine pairs are sent.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", _("Öffnen"));
    size_t shown = 0;
    for (const auto& action : note.actions) {
        if (++shown > kMaxActions) break;  // no server shows a row of more
        g_variant_builder_add(&actions, "s", action.key.c_str());
        g_variant_builder_add(&actions, "s", shownText(action.label, ServerText::kZeile, 1).c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string("message-new-instant"));
    auto known = serverIds_.find(note.id);
    // 0 asks for a new notification; a known id makes the server update the one on screen.
    const guint32 replaces = known == serverIds_.end() ? 0 : known->second;
    const std::string title = shownText(note.title, ServerText::kZeile, 1);
    // Escaping comes last, so shownText works on the real text and never on escape sequences.
    const std::string body = bodyFor(shownText(note.body), markup_);
    inFlight_[note.id] = true;

    // g_variant_new consumes both builders and copies the strings, so nothing here needs clearing
    // and the locals may end before the call does.
    callProxy(proxy_, "Notify",
              g_variant_new("(susssasa{sv}i)", "Orda Viza", replaces, kAppId, title.c_str(),
                            body.c_str(), &actions, &hints, -1),
              cancel_,
              [self = this, id = note.id, call, generation = generation_](GVariant* reply,
                                                                          GError* error) {
                  std::optional<uint32_t> serverId;
                  if (reply) {
                      guint32 number = 0;
                      if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)")))
                          g_variant_get(reply, "(u)", &number);
                      serverId = number;
                  } else {
                      g_message("Notify: %s", error->message);
                  }
                  self->delivered(id, call, serverId, generation);
              });
}

void DbusNotifications::delivered(const std::string& id, unsigned call,
                                  std::optional<uint32_t> serverId, unsigned generation) {
    // Erased first, because send() below marks the id as in flight again for the queued note.
    inFlight_.erase(id);
    const unsigned removedUpTo = calls_.count(id) ? calls_[id].removedUpTo : 0;
    // remove() covers the calls up to its moment. Deliver, remove, deliver: removedUpTo is 1, so
    // call 1 is closed as soon as its server id is known, while call 2 stays on screen.
    auto covered = [&](unsigned c) { return c <= removedUpTo; };
    // An id answered under an earlier generation is not kept, as it could name a different
    // notification on the present server.
    if (serverId && generation == generation_) {
        if (covered(call))
            close(*serverId);
        else
            serverIds_[id] = *serverId;
    }
    if (auto next = queued_.find(id); next != queued_.end()) {
        auto [note, nextCall] = std::move(next->second);
        queued_.erase(next);
        if (covered(nextCall))
            finished(id);
        else
            send(note, nextCall);
    }
    finished(id);
}

void DbusNotifications::finished(const std::string& id) {
    auto calls = calls_.find(id);
    // Dropping the entry also forgets removedUpTo and restarts numbering at 1; by then no call is
    // left to compare with it.
    if (calls != calls_.end() && --calls->second.open == 0) calls_.erase(calls);
}

void DbusNotifications::close(uint32_t serverId) {
    if (!proxy_) return;
    // Passes no cancellable, so destroying the object does not cancel a close already requested.
    // The reply is ignored.
    g_dbus_proxy_call(proxy_, "CloseNotification", g_variant_new("(u)", serverId),
                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Handles a note in each state: sent or waiting calls are covered by number and closed in
// delivered(), a queued one is dropped before sending, and one with a known server id is closed
// now. An unknown id changes nothing.
void DbusNotifications::remove(const std::string& id) {
    if (auto sent = calls_.find(id); sent != calls_.end())
        sent->second.removedUpTo = sent->second.last;
    if (queued_.erase(id)) finished(id);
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
    // Searches the map backwards from server id to note id. Ids not in it, such as those of other
    // programs' notifications, give nullptr and the signal is ignored.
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
            // Copied because the handler may call remove(), which erases the map key that `id`
            // points to.
            const std::string ours = *id, key = action;
            intoLogic("notification response", [&] { respond_(ours, key); });
        }
    } else if (g_strcmp0(name, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 serverId = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &serverId, &reason);
        // Forgetting the id makes the next note with the same key a new notification instead of a
        // replacement.
        if (const std::string* id = ordaId(serverId)) serverIds_.erase(*id);
    }
}

}  // namespace orda::desk
