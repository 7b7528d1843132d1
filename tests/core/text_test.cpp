#include "core/text.h"

#include <gtest/gtest.h>

namespace orda {
namespace {

TEST(Text, CountsAndCutsUserPerceivedCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one emoji
    const std::string flag = "\U0001F1E9\U0001F1EA";                         // one flag
    const std::string accent = "e\u0301";                                   // é, decomposed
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text::zeichen(c.text), c.zeichen);
        EXPECT_EQ(Text::kuerzen(c.text, c.limit), c.gekuerzt);
    }
}

}  // namespace
}  // namespace orda
