// PortalShortcuts on a private session bus: without a portal, against the stand-in portal
// of the end-to-end tests (tests/e2e/portal_stub.py), and against one that refuses.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "linux/global_shortcuts.h"

namespace orda::desk {
namespace {

// Nothing arrives unless the default main context is iterated, so every wait here turns it on the
// test's own thread, without blocking and with a 2 ms pause between turns.
template <class F>
bool waitFor(F ready, double seconds = 20) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!ready() && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    // Asked again after the loop, so a condition that came true in the last turn before the
    // deadline still counts.
    return ready();
}

// Runs the main context for a while, for things that must not happen.
void spin(double seconds) {
    waitFor([] { return false; }, seconds);
}

// GLib hands out one shared session connection with a new reference each time; the caller has to
// unref it.
GDBusConnection* testBus() { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }

// Asks the bus daemon itself, which starts no service. A failed call leaves no reply and reads as
// "not owned".
bool portalOwned() {
    GDBusConnection* bus = testBus();
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    g_object_unref(bus);
    // A gboolean and not a bool, because g_variant_get writes an int-sized value through the
    // pointer.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

class Portal {
public:
    explicit Portal(bool refuse = false) {
        const std::string script = std::string(ORDA_TEST_SOURCE) + "/e2e/portal_stub.py";
        // Without `refuse` the third entry is already the terminating null, and the script gets no
        // argument.
        const char* argv[] = {"/usr/bin/python3", script.c_str(), refuse ? "refuse" : nullptr, nullptr};
        // Only stdin is kept as a pipe; activate() writes its commands there. GLib reaps the child
        // itself, as G_SPAWN_DO_NOT_REAP_CHILD is not set.
        g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                 GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr, &pid_,
                                 &input_, nullptr, nullptr, nullptr);
        EXPECT_TRUE(waitFor(portalOwned));
    }
    ~Portal() {
        if (input_ >= 0) close(input_);
        kill(pid_, SIGTERM);
        g_spawn_close_pid(pid_);
        waitFor([] { return !portalOwned(); });
    }
    // Activated from the portal's own connection, for its last session.
    void activate(const std::string& id) {
        const std::string line = "activate " + id + "\n";
        ASSERT_EQ(write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

private:
    GPid pid_ = 0;
    int input_ = -1;
};

class PortalShortcutsTest : public ::testing::Test {
protected:
    // The bus must be up before the first g_bus_get_sync: g_test_dbus_up sets the session address
    // that the shared connection then uses.
    static void SetUpTestSuite() {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    static void TearDownTestSuite() {
        // Waits for the shared connection to be destroyed, so a reference leaked by a test shows
        // up as a delay here.
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    // A shortcut bound through a new adapter; counts its activations.
    std::unique_ptr<PortalShortcuts> binden() {
        auto s = std::make_unique<PortalShortcuts>();
        // The callback holds the fixture, so the adapter must go before it; the tests keep it in a
        // local variable.
        s->bind("karte-beantworten", "Zur Karte wechseln", "CTRL+ALT+o", [this] { ++pressed; });
        return s;
    }
    int pressed = 0;
    static GTestDBus* bus_;
};

GTestDBus* PortalShortcutsTest::bus_ = nullptr;

TEST_F(PortalShortcutsTest, WithoutAPortalNothingHappens) {
    auto s = binden();
    // Waits for any state and compares afterwards: a wrong one fails at once and is named, instead
    // of using up the 20 seconds.
    ASSERT_TRUE(waitFor([&] { return !s->state().empty(); }));
    EXPECT_EQ(s->state(), "no portal");
    // A second bind is ignored; it asks nothing again.
    s->bind("noch-eine", "", "", [this] { pressed += 10; });
    // The second callback would add 10, so `pressed` would also tell which of the two had run.
    spin(0.3);
    EXPECT_EQ(s->state(), "no portal");
    EXPECT_EQ(pressed, 0);
}

TEST_F(PortalShortcutsTest, TheBoundShortcutRunsOnlyForItsOwnIdFromThePortal) {
    Portal portal;
    auto s = binden();
    ASSERT_TRUE(waitFor([&] { return s->state() == "bound"; })) << s->state();
    portal.activate("karte-beantworten");
    ASSERT_TRUE(waitFor([&] { return pressed == 1; }));
    portal.activate("andere-taste");
    spin(0.5);
    EXPECT_EQ(pressed, 1);

    // The same signal from another connection is not the portal's.
    GDBusConnection* other = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // This connection has its own unique name on the bus, so its signals carry a sender other than
    // the portal's.
    ASSERT_NE(other, nullptr);
    // Our session's very path, as the portal named it after our unique name.
    GDBusConnection* ours = testBus();
    // The + 1 skips the leading colon: ":1.7" becomes "1.7" and then "1_7", as object paths allow
    // neither colons nor dots.
    std::string element = g_dbus_connection_get_unique_name(ours) + 1;
    for (char& c : element)
        if (c == '.') c = '_';
    g_object_unref(ours);
    const std::string session = "/org/freedesktop/portal/desktop/session/" + element + "/orda_sitzung";
    // Path, interface, signal, session and id all match the real one; only the sender differs, so
    // only a check of the sender can keep `pressed` at 1.
    g_dbus_connection_emit_signal(other, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                  g_variant_new("(osta{sv})", session.c_str(), "karte-beantworten",
                                                guint64(0), nullptr),
                                  nullptr);
    g_dbus_connection_flush_sync(other, nullptr, nullptr);
    spin(0.5);
    EXPECT_EQ(pressed, 1);
    g_object_unref(other);

    // Gone mid-way: its calls and signals end with it.
    s.reset();
    // Destroyed right after bind, with no turn of the main context between: whatever bind began is
    // still unanswered then.
    auto next = binden();
    next.reset();
    portal.activate("karte-beantworten");
    spin(0.5);
    EXPECT_EQ(pressed, 1);
}

TEST_F(PortalShortcutsTest, ARefusedShortcutStaysSilent) {
    Portal portal(true);
    auto s = binden();
    ASSERT_TRUE(waitFor([&] { return !s->state().empty(); }));
    EXPECT_EQ(s->state(), "refused");
    portal.activate("karte-beantworten");
    spin(0.5);
    EXPECT_EQ(pressed, 0);
}

}  // namespace
}  // namespace orda::desk
