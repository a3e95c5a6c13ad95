// Seek plans: see seek_plan.h.
#include "demo/seek_plan.h"

#include <algorithm>
#include <cmath>

namespace demo {

SeekPlan planSeek(double targetMs, double endMs, std::int64_t num, std::int64_t den)
{
    SeekPlan plan;
    plan.num = num;
    plan.den = den;
    const double t = std::isnan(targetMs) ? 0.0 : std::clamp(targetMs, 0.0, std::max(endMs, 0.0));
    // The first frame at or after t; a millionth of a millisecond of slack so
    // that a time computed from the grid itself lands on its own frame.
    std::int64_t k = static_cast<std::int64_t>(std::ceil(t * static_cast<double>(num) / (1000.0 * den) - 1e-9));
    k = std::max<std::int64_t>(k, 0);
    while (k > 0 && plan.ms(k - 1) >= t)
        --k;
    while (plan.ms(k) < t - 1e-9)
        ++k;
    plan.target = k;
    return plan;
}

} // namespace demo
