#include "platform/card_panel.h"

#include <algorithm>
#include <cmath>

namespace orda {

namespace {
double bezier(double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}
}  // namespace

double cardCurveAt(const CardCurve& c, double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    if (x == 0 || x == 1) return x;
    // x(t) is monotonic for control x values in 0…1: bisect for t.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bezier(c.x1, c.x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return bezier(c.y1, c.y2, t);
}

double cardAnimationProgress(long long frame, long long firstFrame, long long lead, double seconds) {
    if (!(seconds > 0)) return 1;
    const double p = static_cast<double>(frame - firstFrame + std::max(lead, 0LL)) / (seconds * 1e6);
    return std::clamp(p, 0.0, 1.0);
}

}  // namespace orda
