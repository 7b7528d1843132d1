// DbusNotifications on a private session bus against python3-dbusmock's notification daemon.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <signal.h>

#include <string>
#include <vector>

#include "linux/dbus_notifications.h"
#include "linux/glib_util.h"

namespace orda::desk {
namespace {

// Polls a condition while running the default main context, so asynchronous D-Bus replies and
// signals can arrive between two checks. The condition runs many times and once more after the
// deadline, so it must be repeatable; one that turns true at the last moment still counts.
template <class F>
bool waitFor(F ready, int seconds = 20) {
    const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
    while (!ready() && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return ready();
}

GDBusConnection* connection = nullptr;  // the test's own, on the private bus

// Connects on first use, which must come after g_test_dbus_up has set the session address.
// g_bus_get_sync hands out one shared connection per process, so each suite drops it at its end
// and the next connects to its own bus.
GDBusConnection* bus() {
    if (!connection) connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection;
}

// Asks the bus itself, not the notification service, so the question does not start an activatable
// daemon. A failed call counts as "not owned".
bool nameOwned() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

// What a test checks of one Notify call. A replaces of 0 asks for a new notification, another
// value for replacing the one with that id.
struct NotifyCall {
    guint32 replaces;
    std::string summary, body;
};

class MockServer {
public:
    // The capabilities are one space-separated string, pasted unescaped into JSON: "body
    // body-markup" becomes {"capabilities": "body body-markup"}. They must hold no quote or
    // backslash.
    explicit MockServer(const char* capabilities) {
        std::string params = std::string("{\"capabilities\": \"") + capabilities + "\"}";
        const char* argv[] = {"/usr/bin/python3", "-m", "dbusmock", "--session", "-t",
                              "notification_daemon", "-p", params.c_str(), nullptr};
        g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &pid_, nullptr);
        // Returns once the name is taken, so a test can call the mock at once. EXPECT is used
        // because ASSERT returns from its function, which a constructor does not allow.
        EXPECT_TRUE(waitFor(nameOwned));
    }
    ~MockServer() { stop(); }
    void stop() {
        // Makes a second stop harmless, as when the destructor follows an explicit stop. It also
        // keeps kill from getting pid 0, which would signal the test's whole process group.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        g_spawn_close_pid(pid_);
        pid_ = 0;
        // The name must be free again before the next MockServer starts, or that one's wait would
        // be met by the old owner.
        waitFor([] { return !nameOwned(); });
    }
    // How often the mock has been called with this method since it started. A failed query also
    // gives 0, so expecting 0 alone would prove little.
    size_t count(const char* method) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", method), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return 0;
        GVariant* list = g_variant_get_child_value(reply, 0);
        const size_t n = g_variant_n_children(list);
        g_variant_unref(list);
        g_variant_unref(reply);
        return n;
    }
    // The Notify calls in the order they arrived; other methods in the mock's log are skipped, so
    // an index counts notifications only.
    std::vector<NotifyCall> calls() {
        std::vector<NotifyCall> out;
        GVariant* reply = g_dbus_connection_call_sync(
            bus(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.DBus.Mock", "GetCalls", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
            2000, nullptr, nullptr);
        if (!reply) return out;
        GVariant* list = g_variant_get_child_value(reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            GVariant* call = g_variant_get_child_value(list, i);
            const char* method = nullptr;
            GVariant* args = nullptr;
            // The timestamp is skipped. The method name is borrowed from call and valid only until
            // call is released, while args is a reference of its own.
            g_variant_get(call, "(t&s@av)", nullptr, &method, &args);
            if (g_strcmp0(method, "Notify") == 0) {
                // Each logged argument is boxed in a variant. The unboxed value holds its own
                // reference, so the box can go at once and the caller releases the value.
                auto arg = [&](gsize n) {
                    GVariant* boxed = g_variant_get_child_value(args, n);
                    GVariant* value = g_variant_get_variant(boxed);
                    g_variant_unref(boxed);
                    return value;
                };
                // Positions follow Notify's signature: 0 application name, 1 replaced id, 2 icon,
                // 3 summary, 4 body.
                GVariant* replaces = arg(1);
                GVariant* summary = arg(3);
                GVariant* body = arg(4);
                out.push_back({g_variant_get_uint32(replaces), g_variant_get_string(summary, nullptr),
                               g_variant_get_string(body, nullptr)});
                g_variant_unref(replaces);
                g_variant_unref(summary);
                g_variant_unref(body);
            }
            g_variant_unref(args);
            g_variant_unref(call);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return out;
    }

private:
    GPid pid_ = 0;
};

class DbusNotificationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(testBus);
    }
    static void TearDownTestSuite() {
        // The shared connection must be released before the bus goes down, because
        // g_test_dbus_down waits for it to be destroyed.
        if (connection) g_object_unref(connection);
        connection = nullptr;
        g_test_dbus_down(testBus);
        g_object_unref(testBus);
    }
    static GTestDBus* testBus;
};

GTestDBus* DbusNotificationsTest::testBus = nullptr;

TEST_F(DbusNotificationsTest, SameIdBeforeTheFirstAnswerWaitsAndReplacesItEscaped) {
    MockServer server("body body-markup");
    DbusNotifications notes;
    std::vector<bool> answers;
    notes.requestAuthorization([&](bool granted) { answers.push_back(granted); });
    // Sent at once, before any answer: the second must replace the first, not pile up.
    notes.deliver({"hub-1", "Quellhof", "A & <b>B</b>", {}});
    notes.deliver({"hub-1", "Quellhof", "zweite", {}});
    ASSERT_TRUE(waitFor([&] { return server.calls().size() >= 2; }));
    const auto calls = server.calls();
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[0].body, "A &amp; &lt;b&gt;B&lt;/b&gt;");
    // The daemon's id is known only from its answer to the first call, so a 1 here shows that the
    // second call was held back until then.
    EXPECT_EQ(calls[1].replaces, 1u);  // the id the daemon gave the first
    EXPECT_EQ(calls[1].body, "zweite");
    ASSERT_FALSE(answers.empty());
    EXPECT_TRUE(answers.back());
}

TEST_F(DbusNotificationsTest, RemovedBeforeTheAnswerClosesAndAnsweredIdsAreForgotten) {
    MockServer server("body");
    DbusNotifications notes;
    bool granted = false;
    notes.requestAuthorization([&](bool g) { granted = g; });
    ASSERT_TRUE(waitFor([&] { return granted; }));
    // Ids come from the server, a new one for every item: none may stay behind.
    for (int i = 0; i < 40; ++i) {
        notes.deliver({"hub-" + std::to_string(i), "Quellhof", "Text", {}});
        // The main context does not run between deliver and remove, so no answer can have been
        // handled yet. The odd numbers 1 to 39 are removed, 20 of 40.
        if (i % 2) notes.remove("hub-" + std::to_string(i));  // before the server answered
    }
    ASSERT_TRUE(waitFor([&] { return notes.unfinishedIds() == 0; }));
    // Removing does not cancel the Notify: all 40 go out, and the 20 removed ones are closed
    // afterwards.
    EXPECT_EQ(server.count("Notify"), 40u);
    EXPECT_TRUE(waitFor([&] { return server.count("CloseNotification") == 20; }));

    // A removed id shown again is a new notification, not closed by the old removal.
    notes.deliver({"hub-1", "Quellhof", "wieder", {}});
    ASSERT_TRUE(waitFor([&] { return notes.unfinishedIds() == 0; }));
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 41u);
    // hub-1 was shown and removed in the loop; its old daemon id must not come back as the one to
    // replace.
    EXPECT_EQ(calls.back().replaces, 0u);
    EXPECT_EQ(calls.back().body, "wieder");
    EXPECT_EQ(server.count("CloseNotification"), 20u);
}

TEST_F(DbusNotificationsTest, AuthorisationFollowsTheServerAndItsCapabilities) {
    DbusNotifications notes;
    std::vector<bool> answers;
    notes.requestAuthorization([&](bool granted) { answers.push_back(granted); });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_FALSE(answers.back());  // no server at launch

    {
        MockServer server("body");  // plain bodies only
        // The callback is not a one-time answer: it reports again when a server appears or leaves.
        // back() is valid because the first answer was awaited above.
        ASSERT_TRUE(waitFor([&] { return answers.back(); }));
        notes.deliver({"hub-2", "Quellhof", "A & B", {}});
        ASSERT_TRUE(waitFor([&] { return !server.calls().empty(); }));
        EXPECT_EQ(server.calls()[0].body, "A & B");
        server.stop();
        ASSERT_TRUE(waitFor([&] { return !answers.back(); }));
    }
    MockServer again("body body-markup");
    ASSERT_TRUE(waitFor([&] { return answers.back(); }));
    notes.deliver({"hub-2", "Quellhof", "A & B", {}});
    ASSERT_TRUE(waitFor([&] { return !again.calls().empty(); }));
    // Same text as for the first server, now escaped: the capabilities are read anew for each
    // server, not kept from the last one.
    EXPECT_EQ(again.calls()[0].body, "A &amp; B");
    EXPECT_EQ(again.calls()[0].replaces, 0u);  // the new server knows no earlier id
}


// A notification daemon the bus starts on demand and that quits when idle (MATE's):
// allowed all along, and the next note starts it again.
class ActivatableNotificationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        serviceDir = g_dir_make_tmp("orda-services-XXXXXX", nullptr);
        GChars file(g_build_filename(serviceDir, "org.freedesktop.Notifications.service", nullptr));
        const char* service =
            "[D-BUS Service]\nName=org.freedesktop.Notifications\n"
            "Exec=/usr/bin/python3 -m dbusmock --session -t notification_daemon\n";
        ASSERT_TRUE(g_file_set_contents(file.get(), service, -1, nullptr));
        testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
        // The folder must be added before the bus starts, since it goes into the configuration the
        // daemon is started with.
        g_test_dbus_add_service_dir(testBus, serviceDir);
        g_test_dbus_up(testBus);
    }
    static void TearDownTestSuite() {
        // The bus started this daemon, so no MockServer holds its pid. It must end while the
        // connection still exists, as finding it needs the bus.
        stopOwner();
        if (connection) g_object_unref(connection);
        connection = nullptr;
        g_test_dbus_down(testBus);
        g_object_unref(testBus);
        GChars file(g_build_filename(serviceDir, "org.freedesktop.Notifications.service", nullptr));
        g_remove(file.get());
        g_rmdir(serviceDir);
        g_free(serviceDir);
    }
    // Ends the running daemon as its idle time-out would.
    static void stopOwner() {
        if (!nameOwned()) return;
        GVariant* reply = g_dbus_connection_call_sync(
            bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.Notifications"),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        // A failed ASSERT leaves only this function; the caller goes on.
        ASSERT_TRUE(reply);
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(waitFor([] { return !nameOwned(); }));
    }
    static GTestDBus* testBus;
    static gchar* serviceDir;
};

GTestDBus* ActivatableNotificationsTest::testBus = nullptr;
gchar* ActivatableNotificationsTest::serviceDir = nullptr;

TEST_F(ActivatableNotificationsTest, StayAllowedWhileTheDaemonIsAwayAndStartIt) {
    ASSERT_FALSE(nameOwned());
    DbusNotifications notes;
    std::vector<bool> answers;
    notes.requestAuthorization([&](bool granted) { answers.push_back(granted); });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_TRUE(answers.back());
    ASSERT_TRUE(waitFor(nameOwned));  // asking started it

    stopOwner();
    // The proxy has seen the owner go; give a wrong answer the time to arrive.
    waitFor([] { return false; }, 1);
    // Still the single first answer: with a daemon the bus can start, a vanished owner does not
    // withdraw the permission.
    EXPECT_EQ(answers, std::vector<bool>{true});

    notes.deliver({"frage-7", "Woran arbeitest du?", "Viza", {}});
    // Must come before the query below, which is addressed to the daemon and could start it
    // itself. Here only the delivery can have done so.
    ASSERT_TRUE(waitFor(nameOwned));
    ASSERT_TRUE(waitFor([] {
        GVariant* reply = g_dbus_connection_call_sync(
            bus(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", "Notify"),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return false;
        GVariant* list = g_variant_get_child_value(reply, 0);
        // The restarted daemon has an empty log, so exactly one call means the note arrived once.
        const bool called = g_variant_n_children(list) == 1;
        g_variant_unref(list);
        g_variant_unref(reply);
        return called;
    }));
    EXPECT_EQ(answers, std::vector<bool>{true});
}

}  // namespace
}  // namespace orda::desk
