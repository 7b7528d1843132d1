#include "platform/text.h"

#include <gtest/gtest.h>
#include <glib.h>

#include "platform/server_text.h"

namespace orda {
namespace {

TEST(Text, CountsAndCutsUserPerceivedCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one emoji
    const std::string flag = "\U0001F1E9\U0001F1EA";                         // one flag
    const std::string accent = "e\u0301";                                   // é, decomposed
    auto mal = [](const std::string& s, size_t n) {
        std::string out;
        while (n--) out += s;
        return out;
    };
    struct Case {
        std::string text;
        size_t zeichen;
        size_t limit;
        std::string gekuerzt;
    };
    const Case cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 4, "abc"},
        {"abcd", 4, 4, "ab…"},
        {"Müller GmbH", 11, 11, "Müller Gm…"},
        {accent + accent + accent + accent, 4, 4, accent + accent + "…"},
        {accent + accent + accent, 3, 4, accent + accent + accent},
        {family + family + "x", 3, 3, family + "…"},
        {flag + flag + flag, 3, 4, flag + flag + flag},
        {"a\r\nb", 3, 3, "a…"},  // CR LF is one character
        // Only the start is read, in pieces: flags stay paired across a piece's end.
        {"x" + mal(flag, 60), 61, 50, "x" + mal(flag, 47) + "…"},
        {mal(accent, 400), 400, 300, mal(accent, 298) + "…"},
        {"a\xff\xfe", 3, 3, "a…"},  // not UTF-8: counted by bytes, never split
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text::zeichen(c.text), c.zeichen);
        EXPECT_EQ(Text::kuerzen(c.text, c.limit), c.gekuerzt);
    }
}

// The bound of shown server texts: whole characters, also where a long text is read only
// in part, and always valid UTF-8.
TEST(ServerText, BoundsTheLengthInWholeCharacters) {
    const std::string accent = "e\u0301";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    auto mal = [](const std::string& s, size_t n) {
        std::string out;
        while (n--) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"at_the_bound", mal(accent, 5), 5, mal(accent, 5)},
        {"one_over", mal(accent, 6), 5, mal(accent, 4) + "…"},
        {"controls_count_as_spaces", "a\tb\nc", 5, "a b c"},
        {"emoji_sequences_stay_whole", mal(family, 300), 100, mal(family, 99) + "…"},
        // Read in part: a cut never leaves half a character of the bytes read.
        {"long_in_bytes", mal("ä", 1 << 20), 3, "ää…"},
        {"one_endless_character", "e" + mal("\u0301", 1 << 20), 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = ServerText::clean(c.text, c.limit);
        EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
        EXPECT_LE(Text::zeichen(shown), c.limit);
        if (!c.shown.empty()) EXPECT_EQ(shown, c.shown);
        else EXPECT_EQ(shown.substr(shown.size() - std::string("…").size()), "…");
        EXPECT_LE(shown.size(), c.limit * 32 + 3);
    }
}

}  // namespace
}  // namespace orda
