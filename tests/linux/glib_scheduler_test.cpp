// The GLib scheduler on a real main context: holding while a modal loop runs.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux/glib_scheduler.h"

namespace orda::desk {
namespace {

// Iterates the default main context for `ms` milliseconds of real time.
void spin(int ms) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
}

TEST(GlibScheduler, HeldWorkWaitsAndRunsOnceInOrderAfterRelease) {
    GlibScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.hold();
    scheduler.after(0.01, [&] { ran.push_back("once"); });
    scheduler.every(0.005, [&] { ran.push_back("every"); });
    const auto dropped = scheduler.after(0.01, [&] { ran.push_back("cancelled"); });
    spin(40);
    scheduler.post([&] { ran.push_back("posted"); });
    spin(20);
    EXPECT_TRUE(ran.empty());
    scheduler.cancel(dropped);

    scheduler.release();
    EXPECT_TRUE(ran.empty());  // not inside the caller that closed the alert
    // A busy machine: the repeating timer is due again when the catch-up runs; it waits
    // behind the older work instead of running ahead of it.
    g_usleep(20 * 1000);
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(ran.begin(), ran.begin() + 3),
              (std::vector<std::string>{"every", "once", "posted"}));
    spin(30);  // the repeating timer goes on as before
    EXPECT_GE(std::count(ran.begin(), ran.end(), "every"), 3);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "once"), 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "cancelled"), 0);
}

TEST(GlibScheduler, TasksMayCancelThemselves) {
    GlibScheduler scheduler;
    int runs = 0;
    Scheduler::TimerId id = 0;
    id = scheduler.every(0.001, [&] {
        ++runs;
        scheduler.cancel(id);
    });
    scheduler.after(0, [&] { ++runs; });
    spin(20);
    EXPECT_EQ(runs, 2);
    scheduler.cancel(id);  // long gone: ignored
}

}  // namespace
}  // namespace orda::desk
