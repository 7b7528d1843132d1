#include <gtest/gtest.h>

#include "platform/card_panel.h"

namespace orda {
namespace {

TEST(CardCurve, EasesAlongTheBezier) {
    const CardCurve linear{0, 0, 1, 1}, easeInOut{0.42, 0, 0.58, 1}, easeIn{0.42, 0, 1, 1},
        herein{0.2, 0.9, 0.3, 1.0};
    for (double p : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) EXPECT_NEAR(cardCurveAt(linear, p), p, 1e-6) << p;
    EXPECT_NEAR(cardCurveAt(easeInOut, 0.5), 0.5, 1e-6);
    EXPECT_LT(cardCurveAt(easeIn, 0.5), 0.5);   // slow start
    EXPECT_NEAR(cardCurveAt(herein, 0.3), 0.8245, 1e-3);  // by hand: t ≈ 0.484 solves x(t) = 0.3
    // Clamped outside 0…1, and never going back.
    EXPECT_EQ(cardCurveAt(herein, -1), 0);
    EXPECT_EQ(cardCurveAt(herein, 2), 1);
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        const double v = cardCurveAt(herein, i / 100.0);
        EXPECT_GE(v, last - 1e-9);
        last = v;
    }
}

}  // namespace
}  // namespace orda

namespace orda {
namespace {

// A slide-in starts one frame in, so its first frame already shows the card; every other
// animation starts at 0, and each keeps its length counted from its own start.
TEST(CardAnimation, SlideInShowsTheCardInItsFirstFrame) {
    const CardCurve herein{0.2, 0.9, 0.3, 1.0};
    const long long frame = 16667, first = 5'000'000;  // 60 Hz, any start
    const double distance = 340 + 12;                  // card width and the gap to the edge
    const double p = cardAnimationProgress(first, first, frame, 0.38);
    const double e = cardCurveAt(herein, p);
    EXPECT_GT(distance * e - 12, 10) << "points of the card on screen in the first frame";
    EXPECT_GT(e, 0.1) << "alpha of the first frame";
    // Reduced motion: in place, 0.2 s; the first frame is not blank either.
    EXPECT_GT(cardCurveAt(herein, cardAnimationProgress(first, first, frame, 0.2)), 0.2);

    struct Case {
        long long at, lead;
        double seconds, progress;
    } cases[] = {
        {first, 0, 0.26, 0.0},                   // slide-out: first frame unchanged
        {first + 130'000, 0, 0.26, 0.5},
        {first + 380'000 - frame, frame, 0.38, 1.0},  // ends one frame sooner after the first
        {first + 380'000 - frame - 1, frame, 0.38, 1.0 - 1 / 380'000.0},
        {first - 50, 0, 0.38, 0.0},              // clamped
        {first, frame, 0.0, 1.0},                // no duration: done at once
        {first, -frame, 0.38, 0.0},              // a bogus negative lead counts as none
    };
    for (const auto& c : cases)
        EXPECT_NEAR(cardAnimationProgress(c.at, first, c.lead, c.seconds), c.progress, 1e-9)
            << c.at - first << " µs, lead " << c.lead;
}

}  // namespace
}  // namespace orda
