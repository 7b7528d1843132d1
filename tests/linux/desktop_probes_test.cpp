// Background work of the setup probes on real GLib threads.
#include <gtest/gtest.h>

#include <glib.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <atomic>
#include <optional>
#include <memory>

#include "linux/desktop_probes.h"
#include "linux/glib_util.h"

namespace orda::desk {
namespace {

TEST(DesktopProbes, WaitingReturnsOnlyOnceEveryRunningWorkHasEnded) {
    // The program waits so at its end: the work below reads an object destroyed right after.
    auto probes = std::make_unique<DesktopProbes>();
    probes->abwarten();  // nothing running: returns at once
    auto gelesen = std::make_shared<std::atomic<int>>(0);
    bool fertig = false;
    for (int i = 0; i < 3; ++i)
        probes->imHintergrund(
            [gelesen, i] {
                g_usleep(static_cast<gulong>(50000 * (i + 1)));
                ++*gelesen;
            },
            [&fertig] { fertig = true; });
    probes->abwarten();
    EXPECT_EQ(gelesen->load(), 3);
    probes.reset();
    // The results still arrive on the main context, where the program no longer looks.
    EXPECT_FALSE(fertig);
    const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!fertig && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(fertig);
}

TEST(DesktopProbes, WaitingAtQuitIsBounded) {
    // A work blocked longer than the quit may wait: the wait says so instead of hanging.
    auto probes = std::make_unique<DesktopProbes>();
    auto los = std::make_shared<std::atomic<bool>>(false);
    probes->imHintergrund(
        [los] {
            while (!*los) g_usleep(10000);
        },
        [] {});
    const gint64 start = g_get_monotonic_time();
    EXPECT_FALSE(probes->abwarten(std::chrono::milliseconds(200)));
    const gint64 waited = g_get_monotonic_time() - start;
    EXPECT_GE(waited, 190000);
    EXPECT_LT(waited, 1000000);
    *los = true;
    EXPECT_TRUE(probes->abwarten(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace orda::desk

namespace orda::desk {
namespace {

TEST(DesktopProbes, AgentProbeAnswersMapToStates) {
    using S = Probes::Stand;
    const struct {
        const char* ausgabe;
        std::optional<S> stand;
    } cases[] = {
        {R"({"stand": "ja", "weg": "wlr", "app": "org.example.A", "leerlauf": 0.0})", S::ja},
        {"{\"stand\": \"offen\", \"weg\": \"gnome\"}\n", S::offen},
        {R"({"stand": "anmeldung", "weg": "gnome"})", S::spaeter},
        {R"({"stand": "kein-weg", "weg": null})", S::unmoeglich},
        {"{\"stand\": \"ja\"}\n{\"stand\": \"kein-weg\"}\n", S::ja},  // the first line counts
        {R"({"stand": "vielleicht"})", std::nullopt},
        {R"({"stand": 1})", std::nullopt},
        {R"(["ja"])", std::nullopt},
        {"Traceback (most recent call last):", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopProbes::sichtStand(c.ausgabe), c.stand) << c.ausgabe;
}

TEST(DesktopProbes, WindowTitlesComeFromTheAgentsProbeOnAWorker) {
    // A Wayland session with neither a compositor nor a bus to ask: the real probe says
    // there is no way. The main thread never waits for it and answers what it found last.
    g_setenv("XDG_SESSION_TYPE", "wayland", TRUE);
    g_setenv("WAYLAND_DISPLAY", "orda-nirgends", TRUE);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orda-bus", TRUE);
    g_unsetenv("DISPLAY");
    DesktopProbes probes;
    EXPECT_EQ(probes.titel(), Probes::Stand::offen);  // nothing found yet: the session type
    auto stand = std::make_shared<Probes::Stand>(Probes::Stand::ja);
    bool fertig = false;
    probes.imHintergrund([&probes, stand] { *stand = probes.titel(); }, [&fertig] { fertig = true; });
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!fertig && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(fertig);
    EXPECT_EQ(*stand, Probes::Stand::unmoeglich);
    EXPECT_EQ(probes.titel(), Probes::Stand::unmoeglich);
}

TEST(DesktopProbes, BrowsersCountAsInstalledUnderTheirDistributionsDesktopIds) {
    // Debian's Firefox is firefox-esr.desktop; Flatpak's org.mozilla.firefox.desktop.
    GChars dir(g_dir_make_tmp("orda-apps-XXXXXX", nullptr));
    ASSERT_TRUE(dir);
    const std::string apps = std::string(dir.get()) + "/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    const char* entry = "[Desktop Entry]\nType=Application\nName=Browser\nExec=true\n";
    for (const char* id : {"firefox-esr", "org.chromium.Chromium"})
        ASSERT_TRUE(g_file_set_contents((apps + "/" + id + ".desktop").c_str(), entry, -1, nullptr));
    g_setenv("XDG_DATA_HOME", dir.get(), TRUE);
    g_setenv("XDG_DATA_DIRS", dir.get(), TRUE);
    DesktopProbes probes;
    EXPECT_TRUE(probes.installiert("firefox"));
    EXPECT_TRUE(probes.installiert("chromium"));
    EXPECT_FALSE(probes.installiert("google-chrome"));
    EXPECT_FALSE(probes.installiert("firefox-esr"));  // not one of the logic's targets
}

}  // namespace
}  // namespace orda::desk

namespace orda::desk {
namespace {

// The "Mitteilungen" row on a private bus whose notification daemon may be away.
TEST(DesktopProbes, NotificationsCountAsAllowedWhileTheServiceRunsOrCanBeStarted) {
    const struct {
        bool activatable, running;
        int status;
        const char* why;
    } cases[] = {
        {false, false, 0, "no daemon and none to start: can be asked for"},
        {true, false, 2, "activatable, no owner (a daemon that quit when idle)"},
        {false, true, 2, "running, not activatable"},
        {true, true, 2, "running and activatable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GChars dir(g_dir_make_tmp("orda-services-XXXXXX", nullptr));
        ASSERT_TRUE(dir);
        GChars file(g_build_filename(dir.get(), "org.freedesktop.Notifications.service", nullptr));
        // Never started by the probe, which asks without auto-start.
        if (c.activatable) {
            ASSERT_TRUE(g_file_set_contents(
                file.get(), "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n",
                -1, nullptr));
        }
        GTestDBus* testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_add_service_dir(testBus, dir.get());
        g_test_dbus_up(testBus);
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(bus);
        guint owner = 0;
        if (c.running) {
            bool owned = false;
            owner = g_bus_own_name_on_connection(
                bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer o) { *static_cast<bool*>(o) = true; },
                nullptr, &owned, nullptr);
            const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
            while (!owned && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
            ASSERT_TRUE(owned);
        }
        {
            DesktopProbes probes;
            std::optional<int> answer;
            probes.mitteilungStatus([&answer](int s) { answer = s; });
            const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
            while (!answer && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
            EXPECT_EQ(answer, c.status);
            probes.abwarten();
        }
        if (owner) g_bus_unown_name(owner);
        g_object_unref(bus);
        g_test_dbus_down(testBus);
        g_object_unref(testBus);
        g_remove(file.get());
        g_rmdir(dir.get());
    }
}

}  // namespace
}  // namespace orda::desk
