// m3917-bench-seek: how long a seek holds up the frame it is taken in.
//
// A seek (seekShow, host/show_frame.h) steps the show's state through every
// 60 Hz frame from the start to its target, reading the song's spectrum at
// each, so it costs more the later the target. This starts the show in
// driven mode on the build's data.pak (as the capture tool does, at a small
// size: the seek draws nothing) and prints, for targets across the show,
// the median and the slowest of several seeks, in milliseconds.
//
// Run under a display: xvfb-run -a build/bench/seek/m3917-bench-seek [ROUNDS]
#include "demo/seek_plan.h"
#include "engine/log.h"
#include "capture/capture_options.h"
#include "capture/frame_clock.h"
#include "capture/show_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    capture::Options options;
    options.command = capture::Command::Frames;
    options.width = 160;
    options.height = 90;
    options.dataPath = M3917_DATA_PAK;
    const capture::FrameClock clock = capture::frameClockFor(0.0, capture::FrameRate{60});
    capture::ShowDriver driver;
    std::string error;
    if (!driver.start(options, clock, error)) {
        std::fprintf(stderr, "the show did not start: %s\n", error.c_str());
        return 1;
    }
    std::printf("%-10s %-12s %-12s\n", "target s", "median ms", "slowest ms");
    for (const double seconds : {1.0, 14.0, 30.0, 60.0, 100.0, 137.0}) {
        const std::int64_t index = demo::planSeek(seconds * 1000.0, kShowEndMs).target;
        std::vector<double> ms;
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            driver.seekTo(index);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-10.1f %-12.2f %-12.2f\n", seconds, ms[ms.size() / 2], ms.back());
    }
    driver.shutDown();
    return 0;
}
