// Joining the parts of a range into one video: see capture_join.h.
#include "tools/capture_join.h"

#include "common/terminal_text.h"
#include "engine/capture_access.h"
#include "host/show_frame.h"
#include "tools/capture_manifest.h"
#include "tools/capture_split.h"
#include "tools/console.h"
#include "tools/frame_clock.h"
#include "tools/frame_hash.h"
#include "tools/image_ops.h"
#include "tools/png_frame_writer.h"
#include "tools/run_identity.h"
#include "tools/show_driver.h"
#include "tools/video_encoder.h"
#include "platform/files.h"
#include "platform/held_temporaries.h"
#include "platform/termination.h"

#include <stb_image.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

namespace {

// The signal number platform keeps is the only flag. Signal numbers start at 1, so 0 means that
// none has arrived. joinParts asks between frames and once more after the last one.
bool interrupted()
{
    return platform::terminationSignal() != 0;
}

// The size test comes first because s.size() - suffix.size() is unsigned and would wrap round for
// a string shorter than the suffix.
bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads the whole file as raw bytes. readParts recognises a failure here by the opening words
// "cannot read", so that wording must stay in step with its test.
bool readText(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Counts frames from the range's own clock, start and end. joinProblems receives this function to
// check the parts and joinParts calls it for the total, so both work from one count.
std::int64_t framesOfRange(const Options& o)
{
    return framesInRange(frameClockFor(o.fromSeconds, o.rate), o.toSeconds, kShowEndMs);
}

// One frame file decoded: its RGB digest and the RGBA rows ffmpeg takes,
// alpha opaque (the encoders drop it).
struct DecodedFrame {
    bool ok = false;
    std::string error;
    std::string sha256;
    std::vector<std::uint8_t> rgba;
};

// Runs on a worker thread, so a failure travels back in the result's error text and the caller
// prints it.
DecodedFrame decodeFrame(const std::string& path, int width, int height)
{
    DecodedFrame f;
    int w = 0;
    int h = 0;
    int channels = 0;
    // The final 3 makes stb_image deliver RGB whatever the file holds, and the digest and the copy
    // below rely on three bytes a pixel. channels receives the file's own count and is not used.
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (rgb == nullptr) {
        f.error = "cannot read " + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "not a PNG");
        return f;
    }
    // ffmpeg is told one size for the whole stream, and raw rows of another size would shift every
    // later frame. The pixels are freed before this return as well.
    if (w != width || h != height) {
        stbi_image_free(rgb);
        f.error = path + " is " + std::to_string(w) + "x" + std::to_string(h) + ", the manifest says " +
                  std::to_string(width) + "x" + std::to_string(height);
        return f;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The digest covers the decoded RGB bytes, not the PNG file, so compression does not affect
    // it. A 1920x1080 frame hashes 6,220,800 bytes and then becomes 8,294,400 bytes of RGBA.
    f.sha256 = sha256Hex(rgb, pixels * 3);
    f.rgba.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        f.rgba[i * 4 + 0] = rgb[i * 3 + 0];
        f.rgba[i * 4 + 1] = rgb[i * 3 + 1];
        f.rgba[i * 4 + 2] = rgb[i * 3 + 2];
        f.rgba[i * 4 + 3] = 255;
    }
    stbi_image_free(rgb);
    f.ok = true;
    return f;
}

// Goes on after a bad manifest so that one run reports all of them. On false, parts may still hold
// those that were read.
bool readParts(const std::vector<std::string>& names, std::vector<JoinPart>& parts)
{
    bool ok = true;
    for (const std::string& name : names) {
        const std::string path = partDirectory(name) + "/manifest.json";
        std::string text;
        std::string error;
        JoinPart part;
        part.name = name;
        if (!readText(path, text, error) || !parseManifest(text, part.manifest, error)) {
            // A "cannot read" error already names the path; a parse error does not, so the path is
            // put in front of it.
            say(name + ": " + (error.rfind("cannot read", 0) == 0 ? error : path + ": " + error));
            ok = false;
            continue;
        }
        parts.push_back(std::move(part));
    }
    return ok;
}

} // namespace

// "shots/a/manifest.json" gives "shots/a", a bare "manifest.json" gives ".", and anything else is
// taken to be the directory already.
std::string partDirectory(const std::string& part)
{
    if (endsWith(part, "/manifest.json"))
        return part.substr(0, part.size() - std::string("/manifest.json").size());
    if (part == "manifest.json")
        return ".";
    return part;
}

// The checks that need no frame decoded come first, then the song, then the encoding into a
// temporary file, and last the replacement of the target and the manifest. A failure before the
// replacement leaves an existing target as it was.
int joinParts(const std::vector<std::string>& names, const Options& output)
{
    installConsole();
    std::vector<JoinPart> parts;
    if (!readParts(names, parts))
        return 1;
    // Every problem is printed, not just the first, and nothing has been created yet at this
    // point.
    const std::vector<std::string> problems = joinProblems(parts, &framesOfRange);
    if (!problems.empty()) {
        for (const std::string& p : problems)
            say(p);
        say("the parts are not one capture; " + terminal_text::shortPath(output.out) + " was not written");
        return 1;
    }
    // Frames are piped in the order of this list, whatever order the parts were named in.
    parts = partsInOrder(std::move(parts));
    const Manifest& first = parts.front().manifest;

    // The video the parts make: their size, rate and range, this run's file.
    Options video = first.options;
    // What shapes the pixels stays as the parts had it; only the output settings come from this
    // run. Chunk 0 of 0 and one job make the options read as an unsplit run when they go into the
    // manifest.
    video.command = Command::Video;
    video.out = output.out;
    video.container = output.container;
    video.lossless = output.lossless;
    video.dataPath = output.dataPath;
    video.debug = output.debug;
    video.chunkIndex = 0;
    video.chunkCount = 0;
    video.jobs = 1;
    // The frames command accepts odd sizes, so parts can be valid and still not fit a video.
    if (video.width % 2 != 0 || video.height % 2 != 0) {
        say("the parts are " + std::to_string(video.width) + "x" + std::to_string(video.height) +
            "; a video needs an even width and height");
        return 1;
    }
    if (const std::string problem = platform::replaceProblem(video.out); !problem.empty()) {
        say(problem);
        return 1;
    }
    const std::string ffmpegPath = findOnPath("ffmpeg");
    if (ffmpegPath.empty()) {
        say("ffmpeg was not found on PATH; a video needs it (Debian: apt-get install ffmpeg)");
        return 1;
    }
    // If ffmpeg exits early, a write to its pipe must return an error instead of ending this
    // process, or the temporary file would be left behind.
    std::signal(SIGPIPE, SIG_IGN);

    // The song as the show decodes it, from data that must be the parts'.
    const FrameClock clock = frameClockFor(video.fromSeconds, video.rate);
    const std::int64_t total = framesOfRange(video);
    std::vector<std::uint8_t> wav;
    std::int64_t sampleCount = 0;
    {
        // The driver is needed only for the song. Once start has succeeded, each way out of this
        // block calls shutDown.
        ShowDriver driver;
        std::string error;
        if (!driver.start(video, clock, error)) {
            say("the show did not start (its song is needed): " + error);
            return 1;
        }
        Manifest here;
        if (!recordRunIdentity(video.dataPath, here, error)) {
            say(error);
            driver.shutDown();
            return 1;
        }
        // Parts may come from other machines, so the data here is compared by digest, not by path.
        if (here.dataSha256 != first.dataSha256) {
            say("data.sha256: the parts were drawn from \"" + first.dataSha256 + "\", --data " + video.dataPath +
                " is \"" + here.dataSha256 + "\"; the song must come from the same data");
            driver.shutDown();
            return 1;
        }
        std::vector<std::int16_t> pcm;
        int channels = 0;
        int rate = 0;
        // A missing song is not an error. channels and rate still need usable values, since the
        // span and the WAV are worked out from them.
        if (!lumarack::readSongPcm(pcm, channels, rate)) {
            say("the archive holds no song1.ogg that decodes; the video's sound is silence");
            pcm.clear();
            channels = 2;
            rate = 44100;
        }
        std::int64_t firstSample = 0;
        audioSpan(video.fromSeconds, total, video.rate, rate, firstSample, sampleCount);
        wav = wavBytes(pcm, channels, rate, firstSample, sampleCount);
        driver.shutDown();
    }
    // Called before the temporary file exists. From here on the frame loop looks for a signal
    // itself, so the clean-up after it can run.
    platform::deferTermination();

    std::string temp;
    std::string error;
    int tempFd = -1;
    if (!createTemporaryBeside(video.out, temp, tempFd, error)) {
        say(error);
        return 1;
    }
    ::close(tempFd);
    EncodeJob job;
    job.container = video.container;
    job.width = video.width;
    job.height = video.height;
    job.fps = video.rate;
    job.outputPath = temp;
    job.withAudio = true;
    job.lossless = video.lossless;
    std::vector<std::string> args = ffmpegArguments(job);
    args[0] = ffmpegPath;
    FfmpegProcess ffmpeg;
    if (!ffmpeg.start(args, wav, error)) {
        say(error);
        platform::discardTemporary(temp);
        return 1;
    }
    wav.clear();

    // Frame files in order, the next one decoded while this one is piped.
    std::vector<std::pair<std::string, std::string>> files; // path, digest recorded
    std::vector<std::string> digests;
    const std::int64_t partsTotal = total;
    for (const JoinPart& p : parts) {
        // span.first counts from the start of the whole range, while a part's digests count from
        // its own start. For a span starting at 300, k = 2 pairs frame number 302 with digest 2.
        const ChunkSpan span = chunkSpan(partsTotal, p.manifest.options.chunkIndex, p.manifest.options.chunkCount);
        for (std::int64_t k = 0; k < span.count; ++k)
            files.emplace_back(frameFileName(partDirectory(p.name), span.first + k),
                               p.manifest.frameSha256[static_cast<std::size_t>(k)]);
    }
    // std::launch::async forces a thread; the default policy could put the decoding off until
    // get(). files must not change while a decode is being started.
    auto decodeAt = [&](std::size_t i) {
        return std::async(std::launch::async, decodeFrame, files[i].first, video.width, video.height);
    };
    Progress progress(total, video.fps);
    bool failed = false;
    std::future<DecodedFrame> next;
    if (!files.empty())
        next = decodeAt(0);
    // The decode of frame i + 1 starts before frame i is written, so at most two decoded frames
    // are held at a time.
    for (std::size_t i = 0; i < files.size() && !failed && !interrupted(); ++i) {
        DecodedFrame frame = next.get();
        if (i + 1 < files.size())
            next = decodeAt(i + 1);
        if (!frame.ok) {
            say(frame.error);
            failed = true;
        } else if (frame.sha256 != files[i].second) {
            say(files[i].first + " does not match its part's manifest (changed since it was drawn?)");
            failed = true;
        } else if (!ffmpeg.write(frame.rgba.data(), frame.rgba.size())) {
            say("ffmpeg stopped taking frames");
            failed = true;
        } else {
            // Added only once ffmpeg has taken the frame, so the size of digests is the number of
            // frames written.
            digests.push_back(std::move(frame.sha256));
            progress.update(static_cast<std::int64_t>(digests.size()));
        }
    }
    // After an early stop one decode may still be running. After a full run get() has emptied the
    // future, and valid() is false.
    if (next.valid())
        next.wait();
    progress.finish();
    if (failed || interrupted()) {
        ffmpeg.kill();
        platform::discardTemporary(temp);
        say((interrupted() ? "interrupted; " : "") + terminal_text::shortPath(video.out) + " was not written");
        // The shell's convention for a signal: SIGINT, 2, gives 130 and SIGTERM, 15, gives 143.
        return interrupted() ? 128 + platform::terminationSignal() : 1;
    }
    const int status = ffmpeg.finish();
    struct stat written {};
    // An exit status of 0 is not enough: a missing or empty output file counts as a failure too.
    if (status != 0 || ::stat(temp.c_str(), &written) != 0 || written.st_size == 0) {
        platform::discardTemporary(temp);
        say("ffmpeg failed (exit status " + std::to_string(status) + "); " + terminal_text::shortPath(video.out) +
            " was not written");
        return 1;
    }
    if (!platform::replaceWithTemporary(temp, video.out, error)) {
        say(error + "; " + terminal_text::shortPath(video.out) + " was not written");
        return 1;
    }
    say("wrote " + terminal_text::shortPath(video.out) + ": " + std::to_string(total) + " frames of " +
        std::to_string(parts.size()) + " parts at " + video.rate.text() + " fps with " + std::to_string(sampleCount) +
        " samples of sound");

    // The manifest a one-process run of the same video writes.
    Manifest manifest = first;
    // The identity of program, data and driver stays that of the first part. The count is taken
    // before digests is moved from, as it could be empty afterwards.
    manifest.options = video;
    manifest.frameCount = static_cast<std::int64_t>(digests.size());
    manifest.frameSha256 = std::move(digests);
    const std::string path = manifestPathFor(video);
    const std::string text = manifestText(manifest);
    // The video is already in place here, so a failure returns 1 but leaves the video there.
    if (!writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), error)) {
        say(error + "; the manifest was not written");
        return 1;
    }
    say("wrote " + path);
    return 0;
}

// The same options supply both the list of parts and the output settings.
int runJoin(const Options& options)
{
    return joinParts(options.parts, options);
}

} // namespace capture
