// The capture commands: see capture_commands.h.
#include "capture/capture_commands.h"
#include "common/terminal_text.h"

#include "demo/frame_values.h"
#include "demo/main_effect.h"
#include "engine/capture_access.h"
#include "host/show_frame.h"
#include "capture/capture_manifest.h"
#include "capture/capture_split.h"
#include "capture/console.h"
#include "capture/flash_analysis.h"
#include "capture/flash_report.h"
#include "capture/frame_clock.h"
#include "capture/frame_hash.h"
#include "capture/frame_hasher.h"
#include "capture/frame_pipeline.h"
#include "capture/image_ops.h"
#include "capture/memory_watch.h"
#include "capture/pixel_readback.h"
#include "capture/png_frame_writer.h"
#include "capture/run_identity.h"
#include "capture/sheet_layout.h"
#include "capture/show_driver.h"
#include "capture/stripe_stream.h"
#include "capture/video_encoder.h"
#include "platform/files.h"
#include "platform/held_temporaries.h"
#include "platform/termination.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

namespace {

// SIGINT, SIGTERM or SIGHUP since the show started (before that, the signal
// ended the process at once: nothing had been written yet).
bool interrupted()
{
    return platform::terminationSignal() != 0;
}

// 130 after Ctrl-C, 143 after SIGTERM, 129 after SIGHUP, as a shell reports a
// process that the signal ended.
int interruptedStatus()
{
    return 128 + platform::terminationSignal();
}

// The contact sheet: cells of this width (or the frame's, if smaller), this
// many to a row; a state's frame is taken once it has been showing this long.
constexpr int kSheetCellWidth = 320;
constexpr int kSheetColumns = 8;
constexpr std::int32_t kSheetSettleMs = 5;
constexpr std::uint8_t kSheetBackground = 24;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fixed(double value, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// A FIFO, device or directory at --out is refused before anything is drawn,
// not after (platform/files.h).
bool outputReplaceable(const Options& options)
{
    const std::string problem = platform::replaceProblem(options.out);
    if (problem.empty())
        return true;
    installConsole();
    say(problem);
    return false;
}

// Common to every command: the sinks, then the show on `clock`.
bool startDriver(ShowDriver& driver, const Options& options, const FrameClock& clock)
{
    installConsole();
    if (!options.dataPath.empty()) {
        struct stat st {};
        if (::stat(options.dataPath.c_str(), &st) != 0) {
            say("--data " + options.dataPath + ": " + std::strerror(errno));
            return false;
        }
    }
    std::string error;
    if (!driver.start(options, clock, error)) {
        say("the show did not start: " + error);
        return false;
    }
    // From here on an interruption is acted on by the command, which cleans
    // up what it has begun to write.
    platform::deferTermination();
    return true;
}

// The show and a readback of its frames, for the commands that write pictures.
bool startDriverAndReadback(ShowDriver& driver, PixelReadback& readback, const Options& options,
                            const FrameClock& clock)
{
    if (!startDriver(driver, options, clock))
        return false;
    std::string error;
    if (!readback.init(options.width, options.height, error)) {
        say(error);
        return false;
    }
    return true;
}

// Finishes a command: shutdown, the held-back log lines, the GL error count.
int finishRun(ShowDriver& driver, const Options& options, int glErrors, int status)
{
    driver.shutDown();
    reportHeldBackLines();
    if (options.debug && glErrors > 0) {
        say(std::to_string(glErrors) + " OpenGL error" + (glErrors == 1 ? "" : "s") + " in this capture");
        if (status == 0)
            status = 1;
    }
    if (interrupted() && status == 0)
        status = interruptedStatus();
    return status;
}

// The manifest's program, data and driver, taken once the show has started
// (its GL context current), before anything is drawn.
bool recordIdentity(const Options& options, Manifest& manifest)
{
    std::string error;
    if (recordRunIdentity(options.dataPath, manifest, error))
        return true;
    say(error + "; a capture needs its manifest");
    return false;
}

// NAME.manifest.json (DIR/manifest.json for frames), written through a
// temporary file once the capture itself is complete.
bool writeManifest(const Options& options, Manifest& manifest, std::vector<std::string> digests)
{
    manifest.options = options;
    manifest.frameCount = static_cast<std::int64_t>(digests.size());
    manifest.frameSha256 = std::move(digests);
    const std::string path = manifestPathFor(options);
    const std::string text = manifestText(manifest);
    std::string error;
    if (!writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), error)) {
        say(error + "; the manifest was not written");
        return false;
    }
    say("wrote " + path);
    return true;
}

} // namespace

int runFrame(const Options& options)
{
    const FrameClock clock = frameClockFor(options.atSeconds, options.rate);
    if (!outputReplaceable(options))
        return 1;
    ShowDriver driver;
    PixelReadback readback;
    std::string error;
    Manifest manifest;
    if (!startDriverAndReadback(driver, readback, options, clock) || !recordIdentity(options, manifest))
        return finishRun(driver, options, 0, 1);
    if (!driver.draw(clock.firstIndex)) {
        say("the show has ended before " + fixed(options.atSeconds, 3) + " s");
        return finishRun(driver, options, 0, 1);
    }
    const int glErrors = options.debug ? driver.checkGlErrors(clock.firstIndex) : 0;
    std::vector<std::uint8_t> rgba;
    readback.readNow(rgba);
    readback.release();
    if (interrupted())
        return finishRun(driver, options, glErrors, interruptedStatus());

    const Image image = imageFromBottomUpRgba(rgba.data(), options.width, options.height);
    if (!writePng(options.out, image, error)) {
        say(error);
        return finishRun(driver, options, glErrors, 1);
    }
    say("wrote " + terminal_text::shortPath(options.out) + " (" + std::to_string(options.width) + "x" +
        std::to_string(options.height) + ", music time " + fixed(clock.ms(clock.firstIndex), 3) + " ms)");
    if (!writeManifest(options, manifest, {frameSha256(rgba.data(), options.width, options.height)}))
        return finishRun(driver, options, glErrors, 1);
    return finishRun(driver, options, glErrors, 0);
}

int runFrames(const Options& options)
{
    const FrameClock clock = frameClockFor(options.fromSeconds, options.rate);
    // --chunk: only this part of the range, its files named by their place
    // in the whole range so that the parts' directories never clash.
    const ChunkSpan span =
        chunkSpan(framesInRange(clock, options.toSeconds, kShowEndMs), options.chunkIndex, options.chunkCount);
    const std::int64_t count = span.count;
    const std::string dir = options.out;
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        installConsole();
        say("cannot make the directory " + terminal_text::shortPath(dir) + ": " + std::strerror(errno));
        return 1;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        installConsole();
        say(terminal_text::shortPath(dir) + " is not a directory");
        return 1;
    }
    // An earlier run's frames left beside the new ones would make one
    // sequence of two runs; they go only when asked.
    std::vector<std::string> stale;
    std::string error;
    if (!frameFilesIn(dir, stale, error)) {
        installConsole();
        say(error);
        return 1;
    }
    if (!stale.empty() && !options.replaceFrames) {
        installConsole();
        say(terminal_text::shortPath(dir) + " already holds " + std::to_string(stale.size()) + " frame file" +
            (stale.size() == 1 ? "" : "s") + " (" + stale.front() + (stale.size() > 1 ? " to " + stale.back() : "") +
            "); give --replace to remove them first, or choose another directory");
        return 1;
    }

    ShowDriver driver;
    PixelReadback readback;
    Manifest manifest;
    if (!startDriverAndReadback(driver, readback, options, clock) || !recordIdentity(options, manifest))
        return finishRun(driver, options, 0, 1);
    for (const std::string& name : stale) {
        const std::string path = dir + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            say("cannot remove " + path + ": " + std::strerror(errno));
            return finishRun(driver, options, 0, 1);
        }
    }
    if (!stale.empty())
        say("removed " + std::to_string(stale.size()) + " frame file" + (stale.size() == 1 ? "" : "s") +
            " of an earlier run from " + terminal_text::shortPath(dir));
    // Nor may the earlier run's manifest outlive its frames if this run
    // fails; this run writes its own at the end.
    if (!stale.empty() && ::unlink(manifestPathFor(options).c_str()) != 0 && errno != ENOENT) {
        say("cannot remove " + terminal_text::shortPath(manifestPathFor(options)) + ": " + std::strerror(errno));
        return finishRun(driver, options, 0, 1);
    }

    int glErrors = 0;
    MemoryWatch memory;
    bool failed = false;
    // The PNGs are encoded and written on worker threads while the next
    // frames are drawn.
    PngFrameWriter writer(dir, options.width, options.height, defaultPngWorkers());
    FrameHasher hasher(options.width, options.height);
    Progress progress(count, options.fps);
    auto save = [&](std::int64_t n, const std::uint8_t* rgba) {
        if (failed)
            return;
        if (rgba == nullptr) {
            say("frame " + std::to_string(n) + " could not be read back");
            failed = true;
        } else if (!writer.take(span.first + n, rgba)) {
            failed = true;
        } else {
            hasher.take(n, rgba);
        }
    };
    for (std::int64_t n = 0; n < count && !failed && !interrupted(); ++n) {
        const std::int64_t index = clock.firstIndex + span.first + n;
        if (!driver.draw(index))
            break;
        if (options.debug) {
            glErrors += driver.checkGlErrors(index);
            memory.sample(clock.ms(index) / 1000.0);
        }
        readback.queue(n, save);
        progress.update(writer.written());
    }
    readback.collect(save);
    readback.release();
    if (interrupted())
        writer.abandon();
    else if (!writer.finish())
        failed = true;
    if (writer.failed())
        say(writer.error());
    const std::int64_t written = writer.written();
    progress.update(written);
    progress.finish();
    if (options.debug)
        memory.report();
    std::vector<std::string> digests = hasher.finish();
    if (failed)
        return finishRun(driver, options, glErrors, 1);
    say("wrote " + std::to_string(written) + " frames to " + terminal_text::shortPath(dir));
    // An interrupted range is not a capture to archive: no manifest for it.
    if (!interrupted() && !writeManifest(options, manifest, std::move(digests)))
        return finishRun(driver, options, glErrors, 1);
    return finishRun(driver, options, glErrors, 0);
}

int runStripe(const Options& options)
{
    installConsole();
    std::signal(SIGPIPE, SIG_IGN);
    // The frames go to the standard output this process was given; whatever
    // else would print there (the driver, a library) goes to the messages.
    const int stream = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (stream < 0 || ::dup2(2, 1) < 0) {
        say(std::string("cannot take standard output for the frames: ") + std::strerror(errno));
        return 1;
    }
    const FrameClock clock = frameClockFor(options.fromSeconds, options.rate);
    const std::int64_t total = framesInRange(clock, options.toSeconds, kShowEndMs);
    ShowDriver driver;
    Manifest manifest;
    if (!startDriver(driver, options, clock) || !recordIdentity(options, manifest)) {
        ::close(stream);
        return finishRun(driver, options, 0, 1);
    }
    manifest.options = options;
    auto write = [stream](const std::uint8_t* bytes, std::size_t size) {
        return platform::writeAll(stream, bytes, size);
    };
    const std::string header = stripeHeader(manifestText(manifest));
    FramePipeline pipeline;
    std::string error;
    if (!write(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())) {
        ::close(stream);
        say("the frames' reader has gone");
        return finishRun(driver, options, 0, 1);
    }
    if (!pipeline.start(options.width, options.height, write, error)) {
        ::close(stream);
        say(error);
        return finishRun(driver, options, 0, 1);
    }
    int glErrors = 0;
    bool drawn = true;
    std::int64_t pushed = 0;
    for (std::int64_t n = options.stripeIndex - 1; n < total && !interrupted(); n += options.stripeCount) {
        if (!driver.draw(clock.firstIndex + n)) {
            drawn = false;
            break;
        }
        if (options.debug)
            glErrors += driver.checkGlErrors(clock.firstIndex + n);
        if (!pipeline.push(n))
            break;
        ++pushed;
    }
    bool complete = false;
    if (interrupted())
        pipeline.abandon();
    else
        complete = pipeline.finish() && drawn && pipeline.framesHanded() == pushed;
    ::close(stream);
    if (!complete && !interrupted())
        say(pipeline.writeFailed() ? "the frames' reader stopped taking them"
                                   : "only " + std::to_string(pipeline.framesHanded()) + " frames were drawn");
    return finishRun(driver, options, glErrors, complete ? 0 : 1);
}

int runSheet(const Options& options)
{
    const auto started = std::chrono::steady_clock::now();
    const FrameClock clock = frameClockFor(0.0, options.rate);
    if (!outputReplaceable(options))
        return 1;
    ShowDriver driver;
    PixelReadback readback;
    std::string error;
    if (!startDriverAndReadback(driver, readback, options, clock))
        return finishRun(driver, options, 0, 1);

    const std::vector<SheetShot> shots =
        planSheet(driver.effect().sceneTrack, clock, kShowEndMs, kSheetSettleMs, kFadeInEndMs);

    const SheetLayout layout =
        layoutSheet(static_cast<int>(shots.size()), options.width, options.height, kSheetCellWidth, kSheetColumns);
    Image sheet(layout.width, layout.height, kSheetBackground, kSheetBackground, kSheetBackground);

    int glErrors = 0;
    bool mismatched = false;
    Progress progress(static_cast<std::int64_t>(shots.size()), 0, "states");
    std::vector<std::uint8_t> rgba;
    for (std::size_t k = 0; k < shots.size() && !interrupted(); ++k) {
        const SheetShot& shot = shots[k];
        if (!driver.draw(shot.frameIndex)) {
            say("the show ended before state " + std::to_string(shot.state));
            break;
        }
        if (options.debug)
            glErrors += driver.checkGlErrors(shot.frameIndex);
        // The plan walked a copy of the scene track; the show's own must agree,
        // or the labels would lie.
        if (driver.effect().sceneTrack.activeIndex() != shot.state) {
            mismatched = true;
            say("state " + std::to_string(shot.state) + " was planned at " + std::to_string(shot.position) +
                " ms but the show drew state " + std::to_string(driver.effect().sceneTrack.activeIndex()));
        }
        readback.readNow(rgba);
        const Image frame = imageFromBottomUpRgba(rgba.data(), options.width, options.height);

        const int index = static_cast<int>(k);
        const Rect cell = layout.cell(index);
        paste(sheet, shrink(frame, cell.width, cell.height), cell.x, cell.y);
        const int scale = layout.textScale;
        const Rect first = layout.label(index, 0);
        const int w = drawText(sheet, first.x, first.y, "state " + std::to_string(shot.state), scale, 255, 200, 80);
        drawText(sheet, first.x + w + textWidth("  ", scale), first.y, programNames[shaderIdForState(shot.state)],
                 scale, 230, 230, 230);
        const Rect second = layout.label(index, 1);
        drawText(sheet, second.x, second.y, fixed(shot.position / 1000.0, 3) + " s", scale, 160, 160, 160);
        progress.update(static_cast<std::int64_t>(k + 1));
    }
    readback.release();
    progress.finish();
    if (interrupted())
        return finishRun(driver, options, glErrors, interruptedStatus());

    const std::string title = "M3917: " + std::to_string(shots.size()) + " scene states, " +
                              std::to_string(options.width) + "x" + std::to_string(options.height) +
                              (options.lowRes ? " low-res" : "") + ", " + options.rate.text() +
                              " fps; each a few ms after it starts";
    drawText(sheet, layout.title().x, layout.title().y, title, layout.textScale, 230, 230, 230);
    if (!writePng(options.out, sheet, error)) {
        say(error);
        return finishRun(driver, options, glErrors, 1);
    }
    say("wrote " + terminal_text::shortPath(options.out) + ": " + std::to_string(shots.size()) + " states in " +
        fixed(secondsSince(started), 1) + " s");
    return finishRun(driver, options, glErrors, mismatched ? 1 : 0);
}

int runVideo(const Options& options)
{
    installConsole();
    if (!outputReplaceable(options))
        return 1;
    const std::string ffmpegPath = findOnPath("ffmpeg");
    if (ffmpegPath.empty()) {
        say("ffmpeg was not found on PATH; a video needs it (Debian: apt-get install ffmpeg)");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);

    const FrameClock clock = frameClockFor(options.fromSeconds, options.rate);
    const std::int64_t count = framesInRange(clock, options.toSeconds, kShowEndMs);
    if (options.toSeconds && *options.toSeconds * 1000.0 > kShowEndMs + clock.offsetMs(1))
        say("the show ends at " + fixed(kShowEndMs / 1000.0, 1) + " s; the video stops there");

    ShowDriver driver;
    Manifest manifest;
    if (!startDriver(driver, options, clock) || !recordIdentity(options, manifest))
        return finishRun(driver, options, 0, 1);

    std::vector<std::int16_t> pcm;
    int channels = 0;
    int rate = 0;
    if (!lumarack::readSongPcm(pcm, channels, rate)) {
        say("the archive holds no song1.ogg that decodes; the video's sound is silence");
        pcm.clear();
        channels = 2;
        rate = 44100;
    }
    std::int64_t firstSample = 0;
    std::int64_t sampleCount = 0;
    audioSpan(options.fromSeconds, count, options.rate, rate, firstSample, sampleCount);
    const std::vector<std::uint8_t> wav = wavBytes(pcm, channels, rate, firstSample, sampleCount);
    pcm.clear();
    pcm.shrink_to_fit();

    // ffmpeg writes over this empty file; it replaces the target only once
    // the video is complete.
    std::string temp;
    std::string error;
    int tempFd = -1;
    if (!createTemporaryBeside(options.out, temp, tempFd, error)) {
        say(error);
        return finishRun(driver, options, 0, 1);
    }
    ::close(tempFd);
    EncodeJob job;
    job.container = options.container;
    job.width = options.width;
    job.height = options.height;
    job.fps = options.rate;
    job.outputPath = temp;
    job.withAudio = true;
    job.lossless = options.lossless;
    std::vector<std::string> args = ffmpegArguments(job);
    args[0] = ffmpegPath;

    FfmpegProcess ffmpeg;
    if (!ffmpeg.start(args, wav, error)) {
        say(error);
        platform::discardTemporary(temp);
        return finishRun(driver, options, 0, 1);
    }

    FramePipeline pipeline;
    FrameHasher hasher(options.width, options.height);
    pipeline.setObserver([&hasher](std::int64_t n, const std::uint8_t* rgba) { hasher.take(n, rgba); });
    if (!pipeline.start(options.width, options.height, ffmpeg, error)) {
        say(error);
        ffmpeg.kill();
        platform::discardTemporary(temp);
        return finishRun(driver, options, 0, 1);
    }

    int glErrors = 0;
    MemoryWatch memory;
    bool drawn = true;
    Progress progress(count, options.fps);
    for (std::int64_t n = 0; n < count && !interrupted(); ++n) {
        if (!driver.draw(clock.firstIndex + n)) {
            drawn = false;
            break;
        }
        if (options.debug) {
            glErrors += driver.checkGlErrors(clock.firstIndex + n);
            memory.sample(clock.ms(clock.firstIndex + n) / 1000.0);
        }
        if (!pipeline.push(n))
            break;
        progress.update(pipeline.framesHanded());
    }
    bool complete = false;
    if (interrupted()) {
        pipeline.abandon();
    } else {
        complete = pipeline.finish() && drawn && pipeline.framesHanded() == count;
    }
    progress.update(pipeline.framesHanded());
    progress.finish();
    if (options.debug)
        memory.report();

    if (!complete) {
        ffmpeg.kill();
        platform::discardTemporary(temp);
        if (interrupted())
            say("interrupted; " + terminal_text::shortPath(options.out) + " was not written");
        else if (pipeline.writeFailed())
            say("ffmpeg stopped taking frames; " + terminal_text::shortPath(options.out) + " was not written");
        else
            say("only " + std::to_string(pipeline.framesHanded()) + " of " + std::to_string(count) +
                " frames were captured; " + terminal_text::shortPath(options.out) + " was not written");
        return finishRun(driver, options, glErrors, interrupted() ? interruptedStatus() : 1);
    }
    const int status = ffmpeg.finish();
    if (status != 0) {
        platform::discardTemporary(temp);
        say("ffmpeg failed (exit status " + std::to_string(status) + "); " + terminal_text::shortPath(options.out) +
            " was not written");
        return finishRun(driver, options, glErrors, interrupted() ? interruptedStatus() : 1);
    }
    // An encoder that says it succeeded has still to show it: a video holds
    // at least its container's header.
    struct stat written {};
    if (::stat(temp.c_str(), &written) != 0 || written.st_size == 0) {
        platform::discardTemporary(temp);
        say("ffmpeg ended without writing the video; " + terminal_text::shortPath(options.out) + " was not written");
        return finishRun(driver, options, glErrors, 1);
    }
    if (!platform::replaceWithTemporary(temp, options.out, error)) {
        say(error + "; " + terminal_text::shortPath(options.out) + " was not written");
        return finishRun(driver, options, glErrors, 1);
    }
    say("wrote " + terminal_text::shortPath(options.out) + ": " + std::to_string(count) + " frames at " +
        options.rate.text() + " fps (" + fixed(clock.offsetMs(count) / 1000.0, 3) + " s from " +
        fixed(options.fromSeconds, 3) + " s) with " + std::to_string(sampleCount) + " samples of sound");
    if (!writeManifest(options, manifest, hasher.finish()))
        return finishRun(driver, options, glErrors, 1);
    return finishRun(driver, options, glErrors, 0);
}

namespace {

// The flash check's files: REPORT.json and REPORT.csv beside it, each
// replaced only once complete.
bool writeFlashReport(const flashcheck::FlashReport& report, const flashcheck::RenderedAs& rendered,
                      const std::string& jsonPath)
{
    const std::string csvPath = flashcheck::csvPathFor(jsonPath);
    const std::string json = flashcheck::jsonText(report, rendered);
    const std::string csv = flashcheck::csvText(report, rendered);
    // A pair: both are put in place or neither, so the JSON never sits beside
    // a CSV of another run.
    std::string error;
    if (!platform::replaceFiles({{jsonPath, json}, {csvPath, csv}}, platform::ReplaceOptions{0666, false}, error)) {
        say(error + "; the report was not written");
        return false;
    }
    say("wrote " + terminal_text::shortPath(jsonPath) + " and " + terminal_text::shortPath(csvPath));
    return true;
}

} // namespace

int runFlashes(const Options& options)
{
    const auto started = std::chrono::steady_clock::now();
    const FrameClock clock = frameClockFor(options.fromSeconds, options.rate);
    const std::int64_t count = framesInRange(clock, options.toSeconds, kShowEndMs);
    ShowDriver driver;
    PixelReadback readback;
    if (!startDriverAndReadback(driver, readback, options, clock))
        return finishRun(driver, options, 0, 1);

    int glErrors = 0;
    bool failed = false;
    std::int64_t analysed = 0;
    flashcheck::FlashAnalyser analyser(options.fps, clock.ms(clock.firstIndex) / 1000.0);
    Progress progress(count, options.fps);
    auto analyse = [&](std::int64_t n, const std::uint8_t* rgba) {
        if (failed)
            return;
        if (rgba == nullptr) {
            say("frame " + std::to_string(n) + " could not be read back");
            failed = true;
            return;
        }
        flashcheck::FrameView frame;
        frame.pixels = rgba;
        frame.width = options.width;
        frame.height = options.height;
        frame.channels = 4;
        frame.bottomUp = true;
        analyser.add(frame);
        ++analysed;
    };
    for (std::int64_t n = 0; n < count && !failed && !interrupted(); ++n) {
        if (!driver.draw(clock.firstIndex + n))
            break;
        if (options.debug)
            glErrors += driver.checkGlErrors(clock.firstIndex + n);
        readback.queue(n, analyse);
        progress.update(analysed);
    }
    readback.collect(analyse);
    readback.release();
    progress.update(analysed);
    progress.finish();
    if (interrupted())
        return finishRun(driver, options, glErrors, interruptedStatus());
    if (failed)
        return finishRun(driver, options, glErrors, 1);

    const flashcheck::FlashReport report = analyser.report();
    flashcheck::RenderedAs rendered;
    rendered.width = options.width;
    rendered.height = options.height;
    rendered.lowRes = options.lowRes;
    rendered.reducedFlashing = options.reducedFlashing;
    std::fputs(flashcheck::tableText(report, rendered).c_str(), stdout);
    std::fputs(flashcheck::summaryText(report, rendered).c_str(), stdout);
    std::fflush(stdout);
    if (!options.out.empty() && !writeFlashReport(report, rendered, options.out))
        return finishRun(driver, options, glErrors, 1);
    say("checked " + std::to_string(analysed) + " frames in " + fixed(secondsSince(started), 1) +
        " s: " + (report.failed() ? "the range fails" : "the range passes"));
    return finishRun(driver, options, glErrors, report.failed() ? 1 : 0);
}

} // namespace capture
