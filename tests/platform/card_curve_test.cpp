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
