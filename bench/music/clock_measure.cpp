// Measures the music clock as the show sees it: frames at 60 Hz read
// lrkGetModulePosition and lrkGetDeltaTime, and the figures compare them with
// the wall clock (frame-to-frame jitter, drift over the run) and, on SDL's
// disk driver, with the samples the device was handed (the file it writes).
//
//   m3917-bench-music-clock [dummy|disk] [seconds]     (default: dummy 60)
//
// "dummy" is the no-device case (the clock is the wall clock); "disk" is a
// real device thread and callback paced by SDL_Delay, whose clock comes from
// the samples consumed. Needs a display (xvfb-run): the engine opens a window.
#include "engine/archive.h"
#include "engine/lumarack.h"
#include "ogg_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

struct Frame {
    double wall;     // s since start
    double position; // ms
    double delta;    // s, lrkGetDeltaTime
    double handedMs; // disk driver: ms of samples written
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string driver = argc > 1 ? argv[1] : "dummy";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    if ((driver != "dummy" && driver != "disk") || !(seconds >= 2.0)) {
        std::fprintf(stderr, "usage: %s [dummy|disk] [seconds >= 2]\n", argv[0]);
        return 2;
    }

    const std::string dir = musictest::freshDirectory("clock-measure");
    const std::string diskFile = dir + "/out.raw";
    musictest::writeFile(dir + "/song1.ogg", musictest::encodeOgg(musictest::sine(440.0, 0.2, seconds + 5.0), 1));
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    lumarack::setArchiveOverride(dir.c_str());
    lrkInitEx(160, 120, 32, false, false, false, false, 0, 0, "data.pak", 60);
    lrkInitTimer();
    lrkPlaySong(1);

    std::vector<Frame> frames;
    const auto start = Steady::now();
    for (int n = 0;; ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long>(n * 1e6 / 60.0)));
        lrkUpdateTimer();
        const double wall = std::chrono::duration<double>(Steady::now() - start).count();
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(diskFile, ec);
        frames.push_back({wall, double(lrkGetModulePosition()), double(lrkGetDeltaTime()),
                          ec ? 0.0 : double(bytes / 4) * 1000.0 / musictest::kRate});
        if (wall >= seconds)
            break;
    }
    lrkShutDown();
    std::filesystem::remove_all(dir);

    // The first second is the start of play; measure from there on.
    std::size_t first = 0;
    while (first < frames.size() && frames[first].wall < 1.0)
        ++first;
    std::vector<double> jitter, deltaError;
    int backwards = 0;
    for (std::size_t i = first + 1; i < frames.size(); ++i) {
        const double wallMs = (frames[i].wall - frames[i - 1].wall) * 1000.0;
        jitter.push_back(frames[i].position - frames[i - 1].position - wallMs);
        deltaError.push_back(std::abs(frames[i].delta * 1000.0 - wallMs));
        if (frames[i].position < frames[i - 1].position)
            ++backwards;
    }
    double sum = 0.0, sumSq = 0.0, worst = 0.0;
    std::vector<double> absJitter;
    for (double j : jitter) {
        sum += j;
        sumSq += j * j;
        worst = std::max(worst, std::abs(j));
        absJitter.push_back(std::abs(j));
    }
    const Frame& a = frames[first];
    const Frame& b = frames.back();
    const double spanS = b.wall - a.wall;
    const double driftWallMs = (b.position - a.position) - spanS * 1000.0;

    std::printf("driver %s: %zu frames at 60 Hz over %.1f s (measured from 1 s on)\n", driver.c_str(), frames.size(),
                b.wall);
    std::printf("frame-to-frame jitter of the position against the wall (ms; positions are whole ms):\n");
    std::printf("  mean %+.3f  rms %.3f  p99 %.3f  max %.3f  backwards steps %d\n", sum / jitter.size(),
                std::sqrt(sumSq / jitter.size()), percentile(absJitter, 0.99), worst, backwards);
    std::printf("lrkGetDeltaTime against the wall between frames: max error %.4f ms\n", percentile(deltaError, 1.0));
    std::printf("drift against the wall over %.1f s: %+.1f ms (%+.0f ppm)\n", spanS, driftWallMs,
                driftWallMs / (spanS * 1000.0) * 1e6);
    if (driver == "disk") {
        // The file grows a buffer at a time and may lag the hand-over by one
        // (SDL writes it through stdio), so compare medians of the offset
        // over the first and the last two seconds rather than two frames.
        std::vector<double> offset, early, late;
        for (std::size_t i = first; i < frames.size(); ++i) {
            const double o = frames[i].position - frames[i].handedMs;
            offset.push_back(o);
            if (frames[i].wall < a.wall + 2.0)
                early.push_back(o);
            if (frames[i].wall > b.wall - 2.0)
                late.push_back(o);
        }
        std::printf("drift against the samples handed to the device: %+.1f ms (medians of the first and last 2 s)\n",
                    percentile(late, 0.5) - percentile(early, 0.5));
        std::printf("position minus samples handed (ms): min %.1f  median %.1f  max %.1f\n", percentile(offset, 0.0),
                    percentile(offset, 0.5), percentile(offset, 1.0));
        std::printf("the device consumed %.1f ms of samples per %.1f ms of wall time\n", b.handedMs - a.handedMs,
                    spanS * 1000.0);
    }
    return 0;
}
