// What the adapters do before they lay something out: frames fitted to the monitors' work
// areas and texts bounded.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux/shown_text.h"
#include "linux/system.h"

namespace orda::desk {
namespace {

struct FitCase {
    const char* name;
    ScreenRect frame;
    std::vector<ScreenRect> areas;
    // Height kept free at the top of the work area, added to the area's own offset: an area from y
    // 32 with a reserve of 40 puts a frame from 0 at 72.
    long long reserve;
    // Lower bound for the size, stronger than the area: with 760 × 520 asked for in an area of 700
    // × 500 the frame juts out. Left empty, the size still comes to at least 1 × 1.
    ScreenRect minimum;
    ScreenRect expected;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, IntoTheWorkArea) {
    const auto& c = GetParam();
    const ScreenRect got = fitFrame(c.frame, c.areas, c.reserve, c.minimum);
    EXPECT_EQ(got, c.expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
}

const ScreenRect kScreen{0, 0, 1400, 1000};
const ScreenRect kLaptop{0, 0, 1280, 800};
const ScreenRect kRight{1400, 0, 1920, 1080};

// A frame past an edge is moved, not shrunk, if it is small enough: 1300 + 600 passes 1400, so x
// becomes 800. The work area with the larger share wins: of the columns 1300 to 2100 the first
// screen holds 100 and the second 700. A frame on no screen goes to the first in the list; with an
// empty list it comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fit,
    ::testing::Values(
        FitCase{"fits_already", {100, 80, 900, 700}, {kScreen}, 40, {}, {100, 80, 900, 700}},
        // A frame from a screen at twice the scale: back within the screen, below the title.
        FitCase{"too_large", {0, 0, 2560, 1770}, {kScreen}, 64, {}, {0, 64, 1400, 936}},
        FitCase{"first_start_on_laptop", {0, 0, 1280, 885}, {kLaptop}, 40, {}, {0, 40, 1280, 760}},
        FitCase{"off_the_right_bottom", {1300, 950, 600, 400}, {kScreen}, 0, {}, {800, 600, 600, 400}},
        FitCase{"mostly_on_the_second", {1300, 100, 800, 600}, {kScreen, kRight}, 0, {},
                {1400, 100, 800, 600}},
        FitCase{"on_no_monitor", {-5000, 9000, 300, 200}, {kScreen, kRight}, 0, {}, {0, 800, 300, 200}},
        FitCase{"absurd_values", {-(1LL << 62), 1LL << 62, 1LL << 31, 1LL << 31}, {kScreen}, 0, {},
                {0, 0, 1400, 1000}},
        FitCase{"zero_size", {10, 10, 0, -4}, {kScreen}, 0, {}, {10, 10, 1, 1}},
        FitCase{"minimum_wins", {0, 0, 900, 900}, {{0, 0, 700, 500}}, 0, {0, 0, 760, 520},
                {0, 0, 760, 520}},
        FitCase{"area_with_offset", {0, 0, 500, 500}, {{0, 32, 1400, 968}}, 40, {},
                {0, 72, 500, 500}},
        FitCase{"no_monitors", {5, 6, 7, 8}, {}, 40, {}, {5, 6, 7, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

long chars(const std::string& s) { return g_utf8_strlen(s.c_str(), -1); }

// An empty text counts as one line.
size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')) + 1; }

TEST(ShownText, KeepsLineBreaksAndCleansEachLine) {
    EXPECT_EQ(shownText("Stoppen hat nicht geklappt\n\nNoch einmal?"),
              "Stoppen hat nicht geklappt\n\nNoch einmal?");
    // Tab, carriage return and escape each become one space; the rest of the escape sequence is
    // plain text and stays.
    EXPECT_EQ(shownText("a\tb\rc\x1b[0m\nzwei\xff"), "a b c [0m\nzwei\xef\xbf\xbd");
    EXPECT_EQ(shownText("ein\nzwei", 200, 1), "ein…");
    EXPECT_EQ(shownText(""), "");
}

TEST(ShownText, HugeTextsAreCutToTheBound) {
    struct Case {
        const char* name;
        std::string text;
        size_t limit, maxLines;
    };
    std::string manyLines;
    for (int i = 0; i < 100000; ++i) manyLines += "Zeile\n";
    // The ellipsis counts towards the limit. At 20 characters and 6 per line, the break included,
    // the third case is cut by its characters after about three lines, long before 100 lines.
    const std::vector<Case> cases{
        {"one_megabyte_line", std::string(1 << 20, 'x'), 1000, 12},
        {"many_lines", manyLines, 1000, 12},
        {"lines_up_to_the_limit", manyLines, 20, 100},
        {"wide_characters", [] {
             std::string s;
             for (int i = 0; i < 200000; ++i) s += "\xf0\x9f\x98\x80";  // 😀
             return s;
         }(), 200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = shownText(c.text, c.limit, c.maxLines);
        EXPECT_LE(chars(shown), long(c.limit));
        EXPECT_LE(lines(shown), c.maxLines);
        EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr));
        EXPECT_TRUE(g_str_has_suffix(shown.c_str(), "…")) << shown;
    }
}

}  // namespace
}  // namespace orda::desk
