#include "onsets.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace onsets {
namespace {

constexpr int kWindow = 256;         // samples per energy frame (5.8 ms at 44.1 kHz)
constexpr int kLag = kWindow / kHop; // frames back to the previous, disjoint window

struct OnePole {
    float a, z = 0.0f;
    OnePole(double hz, int rate) : a(static_cast<float>(std::exp(-2.0 * M_PI * hz / rate))) {}
    float operator()(float v) { return z = v + a * (z - v); }
};

// Energy in dB of the last kWindow samples, at the end of every hop.
std::vector<float> framesDb(const std::vector<float>& x, int window)
{
    const std::size_t frames = x.size() / kHop;
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        prefix[i + 1] = prefix[i] + static_cast<double>(x[i]) * x[i];
    std::vector<float> db(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t end = (f + 1) * kHop;
        const std::size_t begin = end > static_cast<std::size_t>(window) ? end - window : 0;
        const double e = (prefix[end] - prefix[begin]) / window;
        db[f] = static_cast<float>(10.0 * std::log10(e + 1e-12));
    }
    return db;
}

} // namespace

std::vector<float> strength(const std::vector<float>& mono, int rate)
{
    // Two bands: below 200 Hz a window this short holds too few cycles for a
    // steady energy, so the low end is left out; attacks of drums and stabs
    // reach well above it.
    std::vector<float> mid(mono.size()), high(mono.size());
    OnePole l1(200.0, rate), l2(200.0, rate), h1(2500.0, rate);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const float lo = l2(l1(mono[i]));
        const float hi = mono[i] - h1(mono[i]);
        high[i] = hi;
        mid[i] = mono[i] - lo - hi;
    }
    const std::vector<float> bands[2] = {framesDb(mid, kWindow), framesDb(high, kWindow)};
    std::vector<float> s(bands[0].size(), 0.0f);
    for (const auto& b : bands) {
        for (std::size_t f = kLag; f < b.size(); ++f) {
            // Rises from near silence (below -80 dB) count for nothing.
            const float before = std::max(b[f - kLag], -80.0f);
            const float now = std::max(b[f], -80.0f);
            s[f] += std::max(0.0f, now - before);
        }
    }
    return s;
}

std::vector<double> detect(const std::vector<float>& mono, int rate, float minRiseDb)
{
    const std::vector<float> s = strength(mono, rate);
    const int neighbourhood = static_cast<int>(0.020 * rate / kHop);
    const int context = static_cast<int>(0.25 * rate / kHop);
    std::vector<double> out;
    std::vector<float> scratch;
    const int n = static_cast<int>(s.size());
    // Frames from the second full window on: before that there is no earlier
    // window to compare with.
    for (int f = 2 * kLag; f < n; ++f) {
        if (s[f] <= 0.0f)
            continue;
        bool peak = true;
        for (int g = std::max(0, f - neighbourhood); g <= std::min(n - 1, f + neighbourhood) && peak; ++g)
            if (s[g] > s[f] || (s[g] == s[f] && g < f))
                peak = false;
        if (!peak)
            continue;
        scratch.assign(s.begin() + std::max(0, f - context), s.begin() + std::min(n, f + context + 1));
        std::nth_element(scratch.begin(), scratch.begin() + scratch.size() / 2, scratch.end());
        if (s[f] < scratch[scratch.size() / 2] + minRiseDb)
            continue;
        // The rise is largest once the window has taken in the first few
        // milliseconds of the attack, so the onset lies most of a window
        // before the frame's end (calibrated on clicks in noise, see the
        // tests).
        const double endOfFrame = static_cast<double>((f + 1) * kHop);
        out.push_back((endOfFrame - kWindow * 0.875) / rate);
    }
    return out;
}

int matched(const std::vector<double>& onsets, const std::vector<double>& cues, double tolerance)
{
    int count = 0;
    for (double c : cues) {
        const auto it = std::lower_bound(onsets.begin(), onsets.end(), c - tolerance);
        if (it != onsets.end() && *it <= c + tolerance)
            ++count;
    }
    return count;
}

double tempo(const std::vector<float>& strength, int rate, double from, double to)
{
    const double framesPerSecond = static_cast<double>(rate) / kHop;
    const std::size_t a = static_cast<std::size_t>(from * framesPerSecond);
    const std::size_t b = std::min(strength.size(), static_cast<std::size_t>(to * framesPerSecond));
    std::vector<double> x(strength.begin() + static_cast<std::ptrdiff_t>(a),
                          strength.begin() + static_cast<std::ptrdiff_t>(b));
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    for (double& v : x)
        v -= mean;
    // Beat periods from 200 down to 60 beats per minute.
    const int minLag = static_cast<int>(60.0 / 200.0 * framesPerSecond);
    const int maxLag = static_cast<int>(60.0 / 60.0 * framesPerSecond);
    std::vector<double> r(static_cast<std::size_t>(maxLag + 2), 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double sum = 0.0;
        for (std::size_t i = static_cast<std::size_t>(lag); i < x.size(); ++i)
            sum += x[i] * x[i - static_cast<std::size_t>(lag)];
        r[static_cast<std::size_t>(lag)] = sum;
    }
    // The strongest period, where beats of a faster pulse that also fits get
    // the benefit (a period and its double both score: take the shorter one
    // when it scores nearly as high).
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[static_cast<std::size_t>(lag)] > r[static_cast<std::size_t>(best)])
            best = lag;
    const int half = best / 2;
    if (half >= minLag) {
        int bestHalf = half;
        for (int lag = half - 2; lag <= half + 2; ++lag)
            if (lag >= minLag && r[static_cast<std::size_t>(lag)] > r[static_cast<std::size_t>(bestHalf)])
                bestHalf = lag;
        if (r[static_cast<std::size_t>(bestHalf)] > 0.8 * r[static_cast<std::size_t>(best)])
            best = bestHalf;
    }
    // Parabolic refinement between the neighbouring lags.
    const double y0 = r[static_cast<std::size_t>(best - 1)], y1 = r[static_cast<std::size_t>(best)],
                 y2 = r[static_cast<std::size_t>(best + 1)];
    const double denom = y0 - 2.0 * y1 + y2;
    const double shift = std::fabs(denom) > 1e-12 ? 0.5 * (y0 - y2) / denom : 0.0;
    const double period = (best + shift) / framesPerSecond;
    return 60.0 / period;
}

std::vector<float> lowBandDb(const std::vector<float>& mono, int rate, double hz)
{
    std::vector<float> low(mono.size());
    OnePole a(hz, rate), b(hz, rate);
    for (std::size_t i = 0; i < mono.size(); ++i)
        low[i] = b(a(mono[i]));
    return framesDb(low, 512);
}

} // namespace onsets
