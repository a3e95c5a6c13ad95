// m3917-bench-capture: what capturing costs over drawing alone.
//
// One show, started as the capture tool starts it, steps to the range's start;
// then the same frames (the show's state restored before each pass) are drawn
//   render:   drawn, nothing read (one glFinish at the end of the pass),
//   readback: drawn and read through the two pixel-buffer objects,
//   frames:   drawn, read and written as PNG files as `m3917-capture frames`
//             does, once on the drawing thread and once on its worker threads,
//   capture:  drawn, read, flipped and piped to ffmpeg (H.264 + AAC in MP4,
//             the song muxed in), ffmpeg's finish included,
// each pass `--rounds` times, and the best round of each is printed in frames
// per second, and the frames and capture passes as a share of the drawing
// rate (frames on the workers: at least 0.8). Then the contact sheet is made
// by the real program and timed.
//
// Options: --size WxH (1280x720), --from SECONDS (60), --frames N (120),
// --fps N (60), --rounds N (2), --data PATH (the build's data.pak),
// --no-sheet.
#include "demo/main_effect.h"
#include "engine/capture_access.h"
#include "engine/log.h"
#include "host/show_frame.h"
#include "capture/capture_options.h"
#include "capture/console.h"
#include "capture/frame_clock.h"
#include "capture/frame_pipeline.h"
#include "capture/pixel_readback.h"
#include "capture/png_frame_writer.h"
#include "capture/show_driver.h"
#include "capture/video_encoder.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace capture;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct BenchOptions {
    int width = 1280;
    int height = 720;
    double from = 60.0;
    int frames = 120;
    int fps = 60;
    int rounds = 2;
    std::string data = M3917_DATA_PAK;
    bool sheet = true;
};

bool parse(int argc, char** argv, BenchOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--no-sheet") {
            o.sheet = false;
        } else if (a == "--size" && (v = value()) != nullptr) {
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width % 2 || o.height % 2)
                return false;
        } else if (a == "--from" && (v = value()) != nullptr) {
            o.from = std::atof(v);
        } else if (a == "--frames" && (v = value()) != nullptr) {
            o.frames = std::max(1, std::atoi(v));
        } else if (a == "--fps" && (v = value()) != nullptr) {
            o.fps = std::max(1, std::atoi(v));
        } else if (a == "--rounds" && (v = value()) != nullptr) {
            o.rounds = std::max(1, std::atoi(v));
        } else if (a == "--data" && (v = value()) != nullptr) {
            o.data = v;
        } else {
            return false;
        }
    }
    return true;
}

// Frames per second of one pass over the range.
double renderPass(ShowDriver& driver, const ShowDriver::Snapshot& start, int frames)
{
    driver.restore(start);
    // The GL may queue frames; only the end of the pass waits for all of them,
    // so the render is timed at its own pace.
    const double t0 = now();
    for (int n = 0; n < frames; ++n)
        driver.draw(driver.clock().firstIndex + n);
    glFinish();
    return frames / (now() - t0);
}

double readbackPass(ShowDriver& driver, const ShowDriver::Snapshot& start, const BenchOptions& o)
{
    driver.restore(start);
    PixelReadback readback;
    std::string error;
    if (!readback.init(o.width, o.height, error))
        return 0.0;
    // Each frame's bytes are touched, as the encoder's copy would.
    volatile std::uint8_t sink = 0;
    auto take = [&](std::int64_t, const std::uint8_t* rgba) {
        if (rgba != nullptr)
            sink = static_cast<std::uint8_t>(sink + rgba[(o.width * o.height * 4) / 2]);
    };
    const double t0 = now();
    for (int n = 0; n < o.frames; ++n) {
        driver.draw(driver.clock().firstIndex + n);
        readback.queue(n, take);
    }
    readback.collect(take);
    const double fps = o.frames / (now() - t0);
    readback.release();
    return fps;
}

// Drawn, read and written as `m3917-capture frames` writes them, PNG files in
// a scratch directory: with `workers` 0 each frame is encoded and written on
// the drawing thread, otherwise on that many worker threads.
double framesPass(ShowDriver& driver, const ShowDriver::Snapshot& start, const BenchOptions& o, int workers)
{
    driver.restore(start);
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/m3917-bench-frames-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    PixelReadback readback;
    std::string error;
    if (!readback.init(o.width, o.height, error))
        return 0.0;
    bool ok = true;
    double fps = 0.0;
    {
        PngFrameWriter writer(dir, o.width, o.height, workers);
        auto take = [&](std::int64_t n, const std::uint8_t* rgba) {
            ok = ok && rgba != nullptr && writer.take(n, rgba);
        };
        const double t0 = now();
        for (int n = 0; n < o.frames; ++n) {
            driver.draw(driver.clock().firstIndex + n);
            readback.queue(n, take);
        }
        readback.collect(take);
        ok = writer.finish() && ok;
        fps = o.frames / (now() - t0);
        if (!ok)
            std::fprintf(stderr, "frames: %s\n", writer.error().c_str());
    }
    readback.release();
    std::filesystem::remove_all(dir);
    return ok ? fps : 0.0;
}

double capturePass(ShowDriver& driver, const ShowDriver::Snapshot& start, const BenchOptions& o,
                   const std::vector<std::uint8_t>& wav)
{
    driver.restore(start);
    const std::string out = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/m3917-bench-capture-" + std::to_string(getpid()) + ".mp4";
    EncodeJob job;
    job.container = Container::Mp4;
    job.width = o.width;
    job.height = o.height;
    job.fps = o.fps;
    job.outputPath = out;
    std::vector<std::string> args = ffmpegArguments(job);
    args[0] = findOnPath("ffmpeg");
    if (args[0].empty()) {
        std::fprintf(stderr, "ffmpeg was not found on PATH\n");
        return 0.0;
    }
    FfmpegProcess ffmpeg;
    FramePipeline pipeline;
    std::string error;
    const double t0 = now();
    if (!ffmpeg.start(args, wav, error) || !pipeline.start(o.width, o.height, ffmpeg, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0.0;
    }
    for (int n = 0; n < o.frames; ++n) {
        driver.draw(driver.clock().firstIndex + n);
        pipeline.push(n);
    }
    const bool ok = pipeline.finish();
    const int status = ffmpeg.finish();
    const double fps = o.frames / (now() - t0);
    ::unlink(out.c_str());
    return ok && status == 0 ? fps : 0.0;
}

double timeSheet(const BenchOptions& o)
{
    const std::string out = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/m3917-bench-sheet-" + std::to_string(getpid()) + ".png";
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::vector<std::string> args = {M3917_CAPTURE_PROGRAM, "sheet", "--size", size, "--data", o.data, "--out", out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const double t0 = now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = now() - t0;
    ::unlink(out.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    BenchOptions o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: m3917-bench-capture [--size WxH] [--from S] [--frames N] [--fps N] "
                             "[--rounds N] [--data PATH] [--no-sheet]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    // The show's log is not what is measured; keep it off the terminal.
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    Options options;
    options.width = o.width;
    options.height = o.height;
    options.fps = o.fps;
    options.aspectIndex = nearestAspectIndex(o.width, o.height);
    options.dataPath = o.data;
    // The range measured, so that the song is decoded as far as it reaches.
    options.command = Command::Video;
    options.fromSeconds = o.from;
    options.toSeconds = o.from + static_cast<double>(o.frames) / o.fps;
    const FrameClock clock = frameClockFor(o.from, o.fps);
    ShowDriver driver;
    std::string error;
    if (!driver.start(options, clock, error)) {
        std::fprintf(stderr, "the show did not start: %s\n", error.c_str());
        return 1;
    }
    driver.stepTo(clock.firstIndex);
    const ShowDriver::Snapshot start = driver.save();

    std::vector<std::int16_t> pcm;
    int channels = 2;
    int rate = 44100;
    lumarack::readSongPcm(pcm, channels, rate);
    std::int64_t first = 0;
    std::int64_t count = 0;
    audioSpan(o.from, o.frames, o.fps, rate, first, count);
    const std::vector<std::uint8_t> wav = wavBytes(pcm, std::max(1, channels), rate, first, count);

    double bestRender = 0, bestReadback = 0, bestCapture = 0, bestFramesInline = 0, bestFrames = 0;
    const int workers = defaultPngWorkers();
    for (int r = 0; r < o.rounds; ++r) {
        bestRender = std::max(bestRender, renderPass(driver, start, o.frames));
        bestReadback = std::max(bestReadback, readbackPass(driver, start, o));
        bestFramesInline = std::max(bestFramesInline, framesPass(driver, start, o, 0));
        bestFrames = std::max(bestFrames, framesPass(driver, start, o, workers));
        bestCapture = std::max(bestCapture, capturePass(driver, start, o, wav));
    }
    driver.shutDown();

    std::printf("m3917-bench-capture: %dx%d, %d frames from %.3f s at %d fps, best of %d rounds\n", o.width, o.height,
                o.frames, o.from, o.fps, o.rounds);
    std::printf("  render only            %7.2f frames/s\n", bestRender);
    std::printf("  render + readback      %7.2f frames/s  (%+.1f %% time per frame)\n", bestReadback,
                (bestRender / bestReadback - 1.0) * 100.0);
    std::printf("  PNGs, drawing thread   %7.2f frames/s  (%.2f of the drawing rate)\n", bestFramesInline,
                bestFramesInline / bestRender);
    std::printf("  PNGs, %d workers        %7.2f frames/s  (%.2f of the drawing rate, target >= 0.8: %s)\n", workers,
                bestFrames, bestFrames / bestRender, bestFrames / bestRender >= 0.8 ? "met" : "missed");
    std::printf("  capture to MP4         %7.2f frames/s  (%.2f of the drawing rate)\n", bestCapture,
                bestCapture / bestRender);
    if (o.sheet) {
        const double sheet = timeSheet(o);
        if (sheet < 0)
            std::printf("  contact sheet          failed\n");
        else
            std::printf("  contact sheet          %7.2f s (whole run of m3917-capture sheet)\n", sheet);
    }
    return 0;
}
