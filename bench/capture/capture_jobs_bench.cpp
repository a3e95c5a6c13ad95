// m3917-bench-capture-jobs: how much faster a capture is when its range is
// drawn by several processes (--jobs K), at 3840x2160 by default.
//
// The real program is run on the same short range with --jobs 1, 2, 4 and
// the processor count (each process given its share of the rasteriser's
// threads by the program itself), twice over:
//   frames: `m3917-capture frames --jobs K`, the frames drawn and written
//           as PNG files (the part that runs side by side),
//   video:  `m3917-capture video --jobs K`, the whole command to the .mp4,
//           the parts' frames piped to the one encoder as they come,
// and the best of `--rounds` runs of each is printed in frames per second
// and as a ratio to one process, with the cores the run kept busy on average
// (its CPU seconds, its parts' and encoder's included, over its wall time)
// and the whole show's time at 60 frames a second that the video rate
// implies. The machine's load average is printed
// before and after: on a shared machine the ratios say as much about the
// other work as about --jobs.
//
// Options: --size WxH (3840x2160), --from SECONDS (60), --frames N (32),
// --rounds N (1), --jobs K,K,... (1,2,4,nproc), --data PATH (the build's
// data.pak). Needs a display (Xvfb):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/capture/m3917-bench-capture-jobs
#include "host/show_frame.h"
#include "capture/capture_jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct BenchOptions {
    int width = 3840;
    int height = 2160;
    double from = 60.0;
    int frames = 32;
    int rounds = 1;
    std::vector<int> jobs;
    std::string data = M3917_DATA_PAK;
};

bool parse(int argc, char** argv, BenchOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (v == nullptr)
            return false;
        ++i;
        if (a == "--size") {
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width % 2 || o.height % 2)
                return false;
        } else if (a == "--from") {
            o.from = std::atof(v);
        } else if (a == "--frames") {
            o.frames = std::atoi(v);
        } else if (a == "--rounds") {
            o.rounds = std::atoi(v);
        } else if (a == "--data") {
            o.data = v;
        } else if (a == "--jobs") {
            std::stringstream list(v);
            std::string item;
            while (std::getline(list, item, ','))
                o.jobs.push_back(std::atoi(item.c_str()));
        } else {
            return false;
        }
    }
    if (o.frames < 1 || o.rounds < 1 || o.from < 0)
        return false;
    return std::all_of(o.jobs.begin(), o.jobs.end(), [](int k) { return k >= 1; });
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Timing {
    double wall = -1.0; // seconds; -1 when the run failed
    double cpu = 0.0;   // user + system seconds of the run and the processes it waited for
};

// One run of the program, its output thrown away.
Timing timeRun(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const double t0 = now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = now() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime)};
}

} // namespace

int main(int argc, char** argv)
{
    BenchOptions o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: m3917-bench-capture-jobs [--size WxH] [--from S] [--frames N] [--rounds N] "
                             "[--jobs K,K,...] [--data PATH]\n");
        return 2;
    }
    const int cores = capture::usableCores();
    if (o.jobs.empty())
        o.jobs = {1, 2, 4, cores};
    std::sort(o.jobs.begin(), o.jobs.end());
    o.jobs.erase(std::unique(o.jobs.begin(), o.jobs.end()), o.jobs.end());

    char scratchTemplate[] = "/tmp/m3917-bench-jobs-XXXXXX";
    if (::mkdtemp(scratchTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string scratch = scratchTemplate;
    // 60 frames a second: `frames` of the range [from, from + frames / 60).
    const double to = o.from + (o.frames + 0.5) / 60.0;
    char fromText[32];
    char toText[32];
    std::snprintf(fromText, sizeof fromText, "%.6f", o.from);
    std::snprintf(toText, sizeof toText, "%.6f", to);
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);

    std::printf("m3917-capture --jobs at %s, %d frames from %.2f s, %d processors; best of %d\n", size.c_str(),
                o.frames, o.from, cores, o.rounds);
    std::printf("load average before: %s\n", loadAverage().c_str());
    std::printf("%6s  %12s %8s %6s  %12s %8s %6s  %14s\n", "jobs", "frames fps", "ratio", "cores", "video fps", "ratio",
                "cores", "whole show 4K60");
    std::fflush(stdout);
    double baseFrames = 0.0;
    double baseVideo = 0.0;
    bool failed = false;
    for (const int k : o.jobs) {
        Timing bestFrames{1e30, 0.0};
        Timing bestVideo{1e30, 0.0};
        for (int r = 0; r < o.rounds; ++r) {
            const std::string dir = scratch + "/frames";
            std::filesystem::remove_all(dir);
            const Timing f = timeRun({M3917_CAPTURE_PROGRAM, "frames", "--jobs", std::to_string(k), "--size", size,
                                      "--from", fromText, "--to", toText, "--data", o.data, "--out", dir});
            const Timing v =
                timeRun({M3917_CAPTURE_PROGRAM, "video", "--jobs", std::to_string(k), "--size", size, "--from",
                         fromText, "--to", toText, "--data", o.data, "--out", scratch + "/v.mp4"});
            if (f.wall < 0 || v.wall < 0) {
                std::fprintf(stderr, "m3917-capture failed with --jobs %d\n", k);
                failed = true;
                break;
            }
            if (f.wall < bestFrames.wall)
                bestFrames = f;
            if (v.wall < bestVideo.wall)
                bestVideo = v;
        }
        if (failed)
            break;
        const double framesFps = o.frames / bestFrames.wall;
        const double videoFps = o.frames / bestVideo.wall;
        if (baseFrames == 0.0) {
            baseFrames = framesFps;
            baseVideo = videoFps;
        }
        // The show's frames at 60 a second, at this rate.
        const double showSeconds = (kShowEndMs / 1000.0) * 60.0 / videoFps;
        // Cores kept busy on average over the whole run, start-up included.
        std::printf("%6d  %12.2f %7.2fx %6.1f  %12.2f %7.2fx %6.1f  %9.0f min\n", k, framesFps, framesFps / baseFrames,
                    bestFrames.cpu / bestFrames.wall, videoFps, videoFps / baseVideo, bestVideo.cpu / bestVideo.wall,
                    showSeconds / 60.0);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::filesystem::remove_all(scratch);
    return failed ? 1 : 0;
}
