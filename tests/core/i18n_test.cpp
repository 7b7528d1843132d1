/*
 * Checks that `einsetzen` fills each `%s` from left to right and leaves other percent signs alone.
 */
#include <gtest/gtest.h>

#include "platform/i18n.h"

namespace orda {
namespace {

TEST(Einsetzen, FillsPlaceholdersInOrder) {
    // In the second row the value itself contains `%s`; it must appear as it is and not be filled
    // again.
    const struct {
        const char* text;
        std::vector<std::string> werte;
        const char* expected;
    } rows[] = {
        {"%s hat %s h für %s nachgetragen.", {"Anna", "1:30", "Mo"}, "Anna hat 1:30 h für Mo nachgetragen."},
        {"Der Server unter %s ist nicht erreichbar.", {"%s%s"}, "Der Server unter %s%s ist nicht erreichbar."},
        {"%s%s", {"a"}, "a"},             // a missing value leaves nothing behind
        {"Keine Werte", {"x"}, "Keine Werte"},
        {"100 % sicher: %s", {"ja"}, "100 % sicher: ja"},
    };
    for (const auto& row : rows) {
        std::string out;
        // A row needs one or three values, since the default branch reads up to `werte[2]`.
        switch (row.werte.size()) {
        case 1: out = einsetzen(row.text, {row.werte[0]}); break;
        default: out = einsetzen(row.text, {row.werte[0], row.werte[1], row.werte[2]});
        }
        EXPECT_EQ(out, row.expected) << row.text;
    }
}

}  // namespace
}  // namespace orda
