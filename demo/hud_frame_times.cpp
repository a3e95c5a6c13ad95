// hud_frame_times.cpp: see hud_frame_times.h.
#include "demo/hud_frame_times.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace demo {

FrameTimeWindow::FrameTimeWindow(double budgetSeconds, double spanSeconds) : budget_(budgetSeconds), span_(spanSeconds)
{}

void FrameTimeWindow::add(double seconds)
{
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    if (seconds > budget_ * kLateFactor)
        ++late_;
    times_.push_back(seconds);
    sum_ += seconds;
    // The newest frame stays even when it alone is longer than the span. The
    // slack keeps a span of exactly 2 s of equal frames from losing one to
    // the rounding of the sum.
    while (times_.size() > 1 && sum_ > span_ + 1e-9) {
        sum_ -= times_.front();
        times_.pop_front();
    }
}

FrameTimeSummary FrameTimeWindow::summary() const
{
    FrameTimeSummary out;
    out.late = late_;
    out.frames = static_cast<int>(times_.size());
    if (times_.empty())
        return out;
    std::vector<double> sorted(times_.begin(), times_.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    // Nearest rank: the smallest time at least 99 % of the frames are within.
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    out.medianMs = median * 1000.0;
    out.p99Ms = sorted[std::max<std::size_t>(rank, 1) - 1] * 1000.0;
    double total = 0.0;
    for (double t : sorted)
        total += t;
    out.fps = static_cast<double>(n) / total;
    return out;
}

void FrameTimeWindow::reset()
{
    times_.clear();
    sum_ = 0.0;
    late_ = 0;
}

} // namespace demo
