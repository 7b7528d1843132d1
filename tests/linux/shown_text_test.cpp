// The adapters' bound on server texts: valid UTF-8, at most 200 characters, never cut
// inside a character.
#include <gtest/gtest.h>

#include <glib.h>

#include "linux/shown_text.h"

namespace orda::desk {
namespace {

TEST(ShownText, CutsToTheBoundInWholeCharacters) {
    const std::string ae = "ä";  // two bytes
    struct Row {
        const char* what;
        std::string in, out;
    } rows[] = {
        {"short stays", "Kunde A · 3", "Kunde A · 3"},
        {"empty stays", "", ""},
        {"exactly the bound stays", std::string(200, 'x'), std::string(200, 'x')},
        {"one over is cut", std::string(201, 'x'), std::string(199, 'x') + "…"},
        {"characters, not bytes", [&] { std::string s; for (int i = 0; i < 200; ++i) s += ae; return s; }(),
         [&] { std::string s; for (int i = 0; i < 200; ++i) s += ae; return s; }()},
        {"multibyte cut between characters",
         [&] { std::string s; for (int i = 0; i < 300; ++i) s += ae; return s; }(),
         [&] { std::string s; for (int i = 0; i < 199; ++i) s += ae; return s + "…"; }()},
        {"invalid bytes made valid", "a\xff" "b", "a\xef\xbf\xbd" "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The bound counts characters, with the ellipsis among them: 201 letters become 199 and
        // the ellipsis. Of 300 "ä" 199 stay as well, although they take 398 bytes.
        EXPECT_EQ(shownText(row.in, ServerText::kZeile, 1), row.out);
    }
}

TEST(ShownText, AHugeReplyCostsOnlyTheBound) {
    // 4 MiB of four-byte characters with an invalid byte far beyond the cut.
    std::string huge;
    while (huge.size() < (4u << 20)) huge += "\xf0\x9f\x98\x80";
    // The offset is a multiple of four, so this overwrites the first byte of a character and
    // leaves its three continuation bytes stray.
    huge[3u << 20] = '\xff';
    const std::string shown = shownText(huge, ServerText::kZeile, 1);
    EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
    EXPECT_EQ(g_utf8_strlen(shown.c_str(), -1), 200);
    // The ellipsis is one character of three bytes, hence 3 here while it counts as one of the 200
    // above.
    EXPECT_EQ(shown.substr(shown.size() - 3), "…");
    // With a bound of one, nothing but the ellipsis fits.
    EXPECT_EQ(shownText(huge, 1, 1), "…");
}

}  // namespace
}  // namespace orda::desk
