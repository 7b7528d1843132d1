// Placing the setup window beside the main window instead of over its middle.
#include <gtest/gtest.h>

#include "linux/window_placement.h"

namespace orda::desk {
namespace {

struct Case {
    const char* name;
    WindowBox main;
    WindowBox work;
    int x, y;  // where a 590 × 560 window goes
};

TEST(WindowPlacement, BesideTheMainWindowElseAtTheRoomierEdge) {
    const WindowBox wide{0, 0, 1920, 1080}, narrow{0, 0, 1400, 1000};
    // The gap is 12: 100 + 1200 + 12 = 1312, or on the left 700 - 590 - 12 = 98. Where neither
    // side has room, the window sits flush with the edge on the roomier side; in the third row
    // both sides have 60 left and the right one wins, 1400 - 590 = 810. A top that reaches too low
    // is raised: 1080 - 560 = 520.
    const std::vector<Case> cases{
        {"room to the right", {100, 80, 1200, 800}, wide, 1312, 80},
        {"room only to the left", {700, 80, 1200, 800}, wide, 98, 80},
        {"no room, more on the right", {60, 57, 1280, 885}, narrow, 810, 57},
        {"no room, more on the left", {100, 57, 1280, 885}, {0, 0, 1400, 1000}, 0, 57},
        {"top kept inside the work area", {100, 700, 1200, 300}, wide, 1312, 520},
        {"top below a panel", {100, 0, 1200, 800}, {0, 32, 1920, 1048}, 1312, 32},
        {"second monitor", {2000, 100, 1200, 800}, {1920, 0, 2560, 1440}, 3212, 100},
        {"work area smaller than the window", {0, 0, 400, 300}, {0, 0, 500, 400}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowBox got = besideWindow(c.main, 590, 560, c.work);
        EXPECT_EQ(got.x, c.x);
        EXPECT_EQ(got.y, c.y);
        EXPECT_EQ(got.width, 590);
    }
}

}  // namespace
}  // namespace orda::desk
