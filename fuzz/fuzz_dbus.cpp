// What other processes send over D-Bus: a tray host's dbusmenu calls (GetLayout, Event,
// AboutToShow, their group forms, GetProperty) and a notification server's ActionInvoked
// and NotificationClosed signals and its replies to Notify and GetCapabilities. The real adapters run on a private bus; a second
// connection plays the other process and sends each input's arguments.
// Input: byte 0 picks the call or signal, the rest is its arguments in GVariant's
// serialised form (any bytes give some value of the right type).
#include <gio/gio.h>

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux/dbus_menu.h"
#include "linux/dbus_notifications.h"
#include "linux/dbus_object.h"
#include "linux/user_activation.h"

namespace orda::desk {
// DbusMenu gets no activation here; this only satisfies the linker (the real one needs GTK).
void UserActivation::during(uint32_t, const std::function<void()>& call) { call(); }
}  // namespace orda::desk

namespace {

using namespace orda;

constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuIface = "com.canonical.dbusmenu";
constexpr const char* kNotesName = "org.freedesktop.Notifications";
constexpr const char* kNotesPath = "/org/freedesktop/Notifications";

constexpr const char* kServerXml = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)xml";

enum class Kind { menuCall, signal, notifyReply, capsReply };

struct Call {
    const char* name;
    const char* type;
    Kind kind;
};
constexpr Call kCalls[] = {
    {"GetLayout", "(iias)", Kind::menuCall},        {"GetGroupProperties", "(aias)", Kind::menuCall},
    {"GetProperty", "(is)", Kind::menuCall},        {"Event", "(isvu)", Kind::menuCall},
    {"EventGroup", "(a(isvu))", Kind::menuCall},    {"AboutToShow", "(i)", Kind::menuCall},
    {"AboutToShowGroup", "(ai)", Kind::menuCall},   {"ActionInvoked", "(us)", Kind::signal},
    {"NotificationClosed", "(uu)", Kind::signal},  {"ActionInvoked", "(uu)", Kind::signal},
    {"ActivationToken", "(us)", Kind::signal},
    // A reply of any type: a server may answer what it likes.
    {"Notify", "v", Kind::notifyReply},            {"GetCapabilities", "v", Kind::capsReply},
};

// The reply the server gives next to that method instead of its usual one.
GVariant* nextNotify = nullptr;
GVariant* nextCaps = nullptr;
int served = 0;

// Sends `body` as the reply, past GDBus's check of the declared out arguments.
void replyRaw(GDBusMethodInvocation* invocation, GVariant*& body) {
    GDBusMessage* reply =
        g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
    g_dbus_message_set_body(reply, body);  // takes a reference of its own
    g_variant_unref(body);
    body = nullptr;
    GDBusConnection* bus = g_dbus_method_invocation_get_connection(invocation);
    if (!g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                        nullptr)) {
        // Not every GVariant goes on the wire (maybe types): the server fails instead.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Fuzz", "no reply");
        g_object_unref(reply);
        return;
    }
    g_object_unref(reply);
    g_object_unref(invocation);
}

template <class F>
void until(F done) {
    const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
}

void serve(const std::string&, const std::string& name, GVariant*,
           GDBusMethodInvocation* invocation) {
    static guint32 next = 0;
    ++served;
    if (name == "GetCapabilities" && nextCaps) {
        replyRaw(invocation, nextCaps);
    } else if (name == "Notify" && nextNotify) {
        replyRaw(invocation, nextNotify);
    } else if (name == "GetCapabilities") {
        const gchar* caps[] = {"body", "body-markup", "actions", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "Notify") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++next % 4));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "fuzz", "x", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

struct World {
    static inline GPid daemon = 0;
    GDBusConnection* ours;   // the program's connection (the session bus)
    GDBusConnection* other = nullptr;  // the tray host and notification server
    std::string oursName;
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
    desk::DbusMenu dbusMenu{"", std::chrono::milliseconds(40), std::chrono::milliseconds(80)};
    desk::DbusNotifications notes;
    desk::DbusObject server{kServerXml, &serve};
    int clicks = 0, responses = 0;

    World() {
        // A bus of our own (GTestDBus would fork a watcher, which libFuzzer takes for an exit).
        const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1",
                               nullptr};
        gint out = -1;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                                      // Ends with us, also when a finding aborts the run.
                                      [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); },
                                      nullptr, &daemon, nullptr, &out, nullptr, nullptr))
            std::abort();
        std::string address;
        char c;
        for (;;) {  // libFuzzer's timer signal may interrupt the read
            const ssize_t n = read(out, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || c == '\n') break;
            address += c;
        }
        close(out);
        std::atexit([] { kill(daemon, SIGTERM); });
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
        GError* error = nullptr;
        ours = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (ours)
            other = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        if (!ours || !other) {
            fprintf(stderr, "no private bus at '%s': %s\n", address.c_str(),
                    error ? error->message : "?");
            std::abort();
        }
        oursName = g_dbus_connection_get_unique_name(ours);

        if (!server.exportOn(other, kNotesPath)) std::abort();
        GVariant* owned = g_dbus_connection_call_sync(
            other, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kNotesName, 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!owned) std::abort();
        g_variant_unref(owned);

        auto sub = std::make_shared<Menu>();
        sub->add(MenuItem::make("Kunde A", [this] { ++clicks; }));
        sub->add(MenuItem::make("Vertrieb", [this] { ++clicks; }));
        auto item = MenuItem::make("Ziel", nullptr);
        item->setSubmenu(sub);
        auto check = MenuItem::make("Privat", [this] { ++clicks; });
        check->setChecked(true);
        auto off = MenuItem::make("Aus", [this] { ++clicks; });
        off->setEnabled(false);
        menu->add(MenuItem::header("Was machst du?"));
        menu->add(item);
        menu->add(MenuItem::separator());
        menu->add(check);
        menu->add(off);
        menu->add(MenuItem::make("_Quellhof öffnen", [this] { ++clicks; }));
        dbusMenu.setMenu(menu);
        dbusMenu.setObservers([] {}, [] {});
        if (!dbusMenu.exportOn(ours, kMenuPath)) std::abort();

        notes.setResponseHandler([this](const std::string&, const std::string&) { ++responses; });
        bool ready = false;
        notes.requestAuthorization([&](bool) { ready = true; });
        until([&] { return ready; });
    }
};

World& world() {
    static World* w = new World;  // lives until exit: the bus outlives every input
    return *w;
}

// Calls `method` on the program's menu from the other connection and waits for the answer.
void callMenu(World& w, const char* method, GVariant* args) {
    bool done = false;
    g_dbus_connection_call(
        w.other, w.oursName.c_str(), kMenuPath, kMenuIface, method, args, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer flag) {
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply) g_variant_unref(reply);
            *static_cast<bool*>(flag) = true;
        },
        &done);
    until([&] { return done; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    World& w = world();
    const Call& call = kCalls[data[0] % (sizeof kCalls / sizeof kCalls[0])];
    GBytes* bytes = g_bytes_new(data + 1, size - 1);
    GVariant* raw =
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(call.type), bytes, FALSE));
    g_bytes_unref(bytes);
    // Owned, not floating: sinking it again would keep one reference (and the input) for good.
    GVariant* args = g_variant_get_normal_form(raw);
    g_variant_unref(raw);

    // A method reply's body is a tuple: other values are wrapped in one.
    auto asReply = [&] {
        GVariant* inner = g_variant_get_variant(args);
        GVariant* body = g_variant_is_of_type(inner, G_VARIANT_TYPE_TUPLE)
                             ? inner
                             : g_variant_ref_sink(g_variant_new_tuple(&inner, 1));
        if (body != inner) g_variant_unref(inner);
        return body;
    };
    if (call.kind == Kind::notifyReply) {
        nextNotify = asReply();
        const int before = served;
        w.notes.deliver({"fuzz-" + std::to_string(data[0] % 3), "Quellhof", "Text", {}});
        until([&] { return served > before; });
        callMenu(w, "AboutToShow", g_variant_new("(i)", -1));  // the reply is in
    } else if (call.kind == Kind::capsReply) {
        // A new owner of the name is asked for its capabilities afresh.
        nextCaps = asReply();
        const int before = served;
        for (const char* step : {"ReleaseName", "RequestName"}) {
            GVariant* r = g_dbus_connection_call_sync(
                w.other, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                step,
                std::string(step) == "ReleaseName" ? g_variant_new("(s)", kNotesName)
                                                   : g_variant_new("(su)", kNotesName, 4u),
                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (!r) std::abort();
            g_variant_unref(r);
        }
        until([&] { return served > before; });
        w.notes.deliver({"fuzz-markup", "Quellhof", "<b>Text</b> & Co", {}});
        callMenu(w, "AboutToShow", g_variant_new("(i)", -1));
    } else if (call.kind == Kind::signal) {
        // A notification of ours for the signal to name (the server numbers them 1..3, 0).
        w.notes.deliver({"fuzz-" + std::to_string(data[0] % 3), "Quellhof", "Text", {}});
        g_dbus_connection_emit_signal(w.other, nullptr, kNotesPath, kNotesName, call.name, args,
                                      nullptr);
        // The bus keeps the order of one sender: once this answer is back, the signal is in.
        callMenu(w, "AboutToShow", g_variant_new("(i)", -1));
    } else {
        callMenu(w, call.name, args);
    }
    g_variant_unref(args);
    for (GVariant** unused : {&nextNotify, &nextCaps})
        if (*unused) {
            g_variant_unref(*unused);
            *unused = nullptr;
        }
    // Let queued clicks and close timers run.
    for (int i = 0; i < 4 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    return 0;
}
