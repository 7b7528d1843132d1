/*
 * Checks the duration text, the shortening of texts and the reading of start times for the menu
 * bar. The first two depend on their arguments alone and are tested with plain values. Reading a
 * start time also depends on the process time zone and on a given current time, so the SeitDatum
 * fixture sets both and puts the zone back after each test. Its tests pass JSON values through
 * read() and compare whole Unix seconds.
 */
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "menubar/anzeige.h"

namespace orda {
namespace {

using nlohmann::json;

// Minutes are cut, not rounded: 3599 s is 59 min 59 s and shows 0:59. Hours are not padded, and a
// negative duration shows as 0:00.
TEST(Dauer, DropsSecondsAndPadsMinutes) {
    for (auto [seconds, text] :
         {std::pair{0LL, "0:00"}, std::pair{59LL, "0:00"}, std::pair{60LL, "0:01"},
          std::pair{3599LL, "0:59"}, std::pair{3600LL, "1:00"}, std::pair{36000LL, "10:00"},
          std::pair{-5LL, "0:00"}})
        EXPECT_EQ(Anzeige::dauer(seconds), text) << seconds;
}

// The limit itself is already too long: with 23, a text of 22 characters stays whole, while one of
// 23 becomes its first 21 plus the ellipsis, 22 in all.
TEST(Kuerzen, CutsAtTwentyThreeCharacters) {
    EXPECT_EQ(Text::kuerzen("Angebot schreiben", 23), "Angebot schreiben");
    EXPECT_EQ(Text::kuerzen(std::string(22, 'a'), 23), std::string(22, 'a'));
    EXPECT_EQ(Text::kuerzen(std::string(23, 'a'), 23), std::string(21, 'a') + "…");
    // Characters, not bytes.
    std::string umlauts;
    // In UTF-8 these 22 characters take 44 bytes, so a byte count would cut them.
    for (int i = 0; i < 22; ++i) umlauts += "ä";
    EXPECT_EQ(Text::kuerzen(umlauts, 23), umlauts);
}

TEST(Kuerzen, CountsCharactersAsTheUserSeesThem) {
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string combining = "a\u0308";                // a + combining diaeresis
    const std::string family = "👨\u200d👩\u200d👧";  // one family, five code points
    const std::string flag = "🇩🇪";
    // These take two, five and two code points per character, so a limit counted in code points
    // would cut even 22 of them.
    for (const auto& c : {combining, family, flag}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Text::kuerzen(times(c, 22), 23), times(c, 22));
        EXPECT_EQ(Text::kuerzen(times(c, 23), 23), times(c, 21) + "…");
    }
    // Never cut inside a character.
    EXPECT_EQ(Text::kuerzen(times("x", 20) + family + "yz", 23), times("x", 20) + family + "…");
}

class SeitDatum : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("TZ");
        // Copied before setenv runs, because that call may invalidate the pointer from getenv.
        oldTz = old ? old : "";
        // Tells an unset TZ from an empty one, which TearDown has to restore differently.
        hadTz = old != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // The optional must hold a value. The cast drops fractions, so a start at t + 0.5 s compares
    // equal to t.
    static long long seconds(std::optional<TimePoint> t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
    }
    std::optional<TimePoint> read(const json& v) { return Anzeige::seitDatum(&v, now); }

    // 2024-05-03 10:00:00 in Berlin (UTC+2).
    TimePoint now = TimePoint(std::chrono::seconds(1714723200));
    std::string oldTz;
    bool hadTz = false;
};

// Offsets are subtracted: 10:15 at +0400 and 04:15 at -02:00 both give 06:15 UTC. In the row
// ending in .5Z the zone is not read; if it counted, the result would be t + 7200.
TEST_F(SeitDatum, ReadsEveryForm) {
    const long long t = 1714716900;  // 2024-05-03 06:15:00 UTC = 08:15 Berlin
    struct Case {
        json value;
        long long expected;
    } cases[] = {
        {json(t), t},
        {json(t * 1000), t},
        {json(static_cast<double>(t) + 0.5), t},
        {json(100000000001LL), 100000000},       // above: milliseconds
        {json(std::to_string(t)), t},
        {json(std::to_string(t * 1000)), t},
        {json("2024-05-03T06:15:00Z"), t},
        {json("2024-05-03T08:15:00+02:00"), t},
        {json("2024-05-03T08:15:00"), t},        // local patterns
        {json("2024-05-03 08:15:00"), t},
        {json("2024-05-03 08:15:00.123"), t},    // first 19 characters
        {json("2024-05-03T08:15"), t},
        {json("2024-05-03 08:15"), t},
        {json("08:15"), t},                      // time of day, today
        {json("08:15:30"), t + 30},
        {json("2024-05-03T08:15:00.5Z"), t},     // no fraction in ISO: local, first 19
        {json("2024-05-03T10:15:00+0400"), t},
        {json("2024-05-03T04:15:00-02:00"), t},
    };
    for (const auto& c : cases) {
        auto got = read(c.value);
        ASSERT_TRUE(got) << c.value.dump();
        EXPECT_EQ(seconds(got), c.expected) << c.value.dump();
    }
}

TEST_F(SeitDatum, OnlyTheKnownForms) {
    // Forms other ISO 8601 parsers take, which are not among the ones named.
    for (const char* text : {"20240503T061500Z", "2024-W18-5T08:15:00Z", "2024-124T08:15:00Z",
                             "2024-05-03T08:15Z", "2024-05-03T0815",
                             "2024-05-03", "2024-05-03 0815"})
        EXPECT_FALSE(read(json(text))) << text;
    // Outside the internet form the zone is not read: the first 19 characters, local.
    for (const char* text : {"2024-05-03 08:15:00Z", "2024-05-03T08:15:00+2", "2024-05-03T08:15:00,5"})
        EXPECT_EQ(seconds(read(json(text))), 1714716900) << text;
}

// In the repeated hour, 02:30 means 00:30 UTC and not the 01:30 UTC of the second pass. In the
// skipped hour the result is 03:00 sharp, not 02:30 moved on to 03:30.
TEST_F(SeitDatum, ClockChanges) {
    struct Case {
        const char* name;
        long long now;
        const char* text;
        long long expected;
    } cases[] = {
        // 2024-10-27 in Berlin: 02:00-03:00 happens twice; the first is still summer time.
        {"repeated hour, pattern", 1730023200, "2024-10-27 02:30:00", 1729989000},
        {"repeated hour, time of day", 1730023200, "02:30", 1729989000},
        // 2024-03-31: 02:00-03:00 is skipped; the next valid time is 03:00 summer time.
        {"skipped hour, time of day", 1711879200, "02:30", 1711846800},
        {"skipped hour, pattern", 1711879200, "2024-03-31T02:30", 1711846800},
    };
    for (const auto& c : cases) {
        // A bare time of day takes its date from now, so each row brings its own.
        now = TimePoint(std::chrono::seconds(c.now));
        auto got = read(json(c.text));
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(seconds(got), c.expected) << c.name;
    }
}

// Numbers above 1e11 count as milliseconds, but 1e11 itself yields nothing: as seconds it would
// lie around the year 5138.
TEST_F(SeitDatum, RejectsTheRest) {
    for (const json& v : {json(nullptr), json(""), json("8:15"), json("heute"), json("25:00"),
                          json("2024-13-03 08:15"), json(true), json::array({1}),
                          json::object(), json("  123"), json("nan"), json("08:15:3"), json(1e11),
                          // Dates the clock cannot hold.
                          json("9999-12-30 08:15:00"), json("7026-12-30T08:15"),
                          json("9999-12-31T23:59:59Z")})
        EXPECT_FALSE(read(v)) << v.dump();
    EXPECT_FALSE(Anzeige::seitDatum(nullptr, now));
}

}  // namespace
}  // namespace orda
