// Background work of the setup probes on real GLib threads.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <memory>

#include "linux/desktop_probes.h"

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
