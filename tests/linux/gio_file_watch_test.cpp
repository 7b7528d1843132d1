// The file watch on a real main context and a real folder: it sees a new file at once
// where inotify can watch, and looks on its timer only while it cannot.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "linux/gio_file_watch.h"
#include "linux/glib_scheduler.h"

namespace orda::desk {
namespace {

namespace fs = std::filesystem;

// Iterates the default main context until `done` or `ms` milliseconds; the time it took.
template <class F>
double spinUntil(F done, int ms) {
    const gint64 start = g_get_monotonic_time();
    while (!done() && g_get_monotonic_time() < start + ms * 1000) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return (g_get_monotonic_time() - start) / 1e6;
}

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/orda-watch-XXXXXX";
        ASSERT_NE(g_mkdtemp(templ), nullptr);
        root = templ;
        folder = root + "/.orda-zeit";
        trigger = folder + "/foto-bitte";
    }
    void TearDown() override { fs::remove_all(root); }

    // What the logic does on a look: take the trigger if it is there.
    void watchTrigger(GioFileWatch& watch, double pollSeconds) {
        watch.watch(trigger, pollSeconds, [this] {
            ++looks;
            if (fs::remove(trigger)) ++taken;
        });
    }
    void create(const std::string& path) { std::ofstream(path).put('\n'); }

    std::string root, folder, trigger;
    int looks = 0, taken = 0;
};

TEST_F(FileWatchTest, ExistingFolderIsWatchedNotPolled) {
    fs::create_directory(folder);
    create(trigger);  // there before the watch: the first look after one interval takes it
    GioFileWatch watch;
    watchTrigger(watch, 0.3);
    EXPECT_EQ(watch.polling(), 0);
    spinUntil([&] { return taken == 1; }, 3000);
    ASSERT_EQ(taken, 1);

    // Later files come through the monitor, long before the next interval would have been.
    GioFileWatch slow;
    int slowTaken = 0;
    slow.watch(folder + "/zwei", 60, [&] { slowTaken += fs::remove(folder + "/zwei"); });
    create(folder + "/zwei");
    EXPECT_LT(spinUntil([&] { return slowTaken == 1; }, 5000), 2.0);
    EXPECT_EQ(slowTaken, 1);

    // Other files in the folder (the agent's log) do not wake the logic, nor does idling.
    const int before = looks;
    create(folder + "/agent.log");
    std::ofstream(folder + "/agent.log", std::ios::app) << "mehr\n";
    spinUntil([] { return false; }, 1500);
    EXPECT_EQ(looks, before);
}

TEST_F(FileWatchTest, MissingFolderIsPolledUntilItCanBeWatched) {
    GioFileWatch watch;
    watchTrigger(watch, 0.2);
    EXPECT_EQ(watch.polling(), 1);
    spinUntil([&] { return looks >= 2; }, 3000);
    EXPECT_GE(looks, 2) << "looks on its timer while the folder is missing";

    // The folder appears with the trigger already in it: the next tick takes it and
    // watches from then on.
    fs::create_directory(folder);
    create(trigger);
    spinUntil([&] { return taken == 1; }, 3000);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(watch.polling(), 0);

    const int before = looks;
    spinUntil([] { return false; }, 1000);
    EXPECT_EQ(looks, before) << "no more looks on the timer once watched";
    create(trigger);
    spinUntil([&] { return taken == 2; }, 3000);
    EXPECT_EQ(taken, 2);
}

// The user removes ~/.orda-zeit and makes it again: GIO looks for the folder again (every
// 4 s, only while it is missing) and reports a trigger already in it.
TEST_F(FileWatchTest, FolderRemovedAndMadeAgainIsWatchedAgain) {
    fs::create_directory(folder);
    GioFileWatch watch;
    watchTrigger(watch, 30);
    spinUntil([] { return false; }, 200);
    fs::remove_all(folder);
    spinUntil([] { return false; }, 300);
    fs::create_directory(folder);
    create(trigger);
    EXPECT_LT(spinUntil([&] { return taken == 1; }, 10000), 6.0);
    EXPECT_EQ(taken, 1);
}

// As the program wires it: looks go through the scheduler, so that none runs while a
// modal alert holds it, and the one that waited runs after the release.
TEST_F(FileWatchTest, LooksWaitWhileTheSchedulerIsHeld) {
    fs::create_directory(folder);
    GlibScheduler scheduler;
    GioFileWatch watch([&](std::function<void()> look) { scheduler.post(std::move(look)); });
    watchTrigger(watch, 0.2);
    spinUntil([&] { return looks >= 1; }, 3000);  // the first look after one interval
    scheduler.hold();
    create(trigger);
    spinUntil([] { return false; }, 800);
    EXPECT_EQ(taken, 0) << "a look ran while held";
    EXPECT_TRUE(fs::exists(trigger));
    scheduler.release();
    spinUntil([&] { return taken == 1; }, 3000);
    EXPECT_EQ(taken, 1);
}

}  // namespace
}  // namespace orda::desk
