#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "menubar/anzeige.h"

namespace orda {
namespace {

using nlohmann::json;

TEST(Dauer, DropsSecondsAndPadsMinutes) {
    for (auto [seconds, text] :
         {std::pair{0LL, "0:00"}, std::pair{59LL, "0:00"}, std::pair{60LL, "0:01"},
          std::pair{3599LL, "0:59"}, std::pair{3600LL, "1:00"}, std::pair{36000LL, "10:00"},
          std::pair{-5LL, "0:00"}})
        EXPECT_EQ(Anzeige::dauer(seconds), text) << seconds;
}

TEST(Kuerzen, CutsAtTwentyThreeCharacters) {
    EXPECT_EQ(Anzeige::kuerzen("Angebot schreiben", 23), "Angebot schreiben");
    EXPECT_EQ(Anzeige::kuerzen(std::string(22, 'a'), 23), std::string(22, 'a'));
    EXPECT_EQ(Anzeige::kuerzen(std::string(23, 'a'), 23), std::string(21, 'a') + "…");
    // Characters, not bytes.
    std::string umlauts;
    for (int i = 0; i < 22; ++i) umlauts += "ä";
    EXPECT_EQ(Anzeige::kuerzen(umlauts, 23), umlauts);
}

class SeitDatum : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("TZ");
        oldTz = old ? old : "";
        hadTz = old != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz) setenv("TZ", oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    static long long seconds(std::optional<TimePoint> t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
    }
    std::optional<TimePoint> read(const json& v) { return Anzeige::seitDatum(&v, now); }

    // 2024-05-03 10:00:00 in Berlin (UTC+2).
    TimePoint now = TimePoint(std::chrono::seconds(1714723200));
    std::string oldTz;
    bool hadTz = false;
};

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
    };
    for (const auto& c : cases) {
        auto got = read(c.value);
        ASSERT_TRUE(got) << c.value.dump();
        EXPECT_EQ(seconds(got), c.expected) << c.value.dump();
    }
}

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
