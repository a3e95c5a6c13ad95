// Joining the parts of a range into one video: see capture_join.h.
#include "capture/capture_join.h"

#include "common/terminal_text.h"
#include "engine/capture_access.h"
#include "host/show_frame.h"
#include "capture/capture_manifest.h"
#include "capture/capture_split.h"
#include "capture/console.h"
#include "capture/frame_clock.h"
#include "capture/frame_hash.h"
#include "capture/image_ops.h"
#include "capture/png_frame_writer.h"
#include "capture/run_identity.h"
#include "capture/show_driver.h"
#include "capture/video_encoder.h"
#include "platform/files.h"
#include "platform/held_temporaries.h"
#include "platform/termination.h"

#include <stb_image.h>

#include <cerrno>
#include <deque>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

namespace {

// Polled between frames rather than acted on in a handler. abandon turns the same signal number
// into the exit status, so SIGINT (2) ends the run with 130.
bool interrupted()
{
    return platform::terminationSignal() != 0;
}

// The size test must come first: the sizes are unsigned, so for a shorter s the subtraction would
// wrap and compare would throw.
bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Binary mode hands the parser the file's exact bytes. An empty file is no error here; it gives an
// empty text that parseManifest refuses as not JSON.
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

} // namespace

// joinParts, songForRange and joinProblems all count through this one function, so the check of
// the parts, the list of frame files and the length of the sound agree.
std::int64_t framesOfRange(const Options& o)
{
    return framesInRange(frameClockFor(o.fromSeconds, o.rate), o.toSeconds, kShowEndMs);
}

namespace {

// One frame file decoded: its RGB digest and the RGBA rows ffmpeg takes,
// alpha opaque (the encoders drop it).
struct DecodedFrame {
    // Stays false until the rows are complete; while it is false, only error is meant to be read.
    bool ok = false;
    std::string error;
    // Taken over the RGB bytes before alpha is added, because the manifests record digests of RGB
    // pixels.
    std::string sha256;
    std::vector<std::uint8_t> rgba;
};

// Runs on a thread of its own, so it returns its failure in the struct and prints nothing; encode
// reports it when that frame's turn comes.
DecodedFrame decodeFrame(const std::string& path, int width, int height)
{
    DecodedFrame f;
    int w = 0;
    int h = 0;
    int channels = 0;
    // The last argument makes stb_image convert to three channels whatever the file holds, so the
    // buffer is w * h * 3 bytes; channels only receives the file's own count.
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (rgb == nullptr) {
        f.error = "cannot read " + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "not a PNG");
        return f;
    }
    // The frames go to the encoder as bare rows, with the size fixed when it was started. A frame
    // of another size would shift all the pixels after it.
    if (w != width || h != height) {
        stbi_image_free(rgb);
        f.error = path + " is " + std::to_string(w) + "x" + std::to_string(h) + ", the manifest says " +
                  std::to_string(width) + "x" + std::to_string(height);
        return f;
    }
    // Widened before multiplying so the byte counts are not worked out in int. A 3840x2160 frame
    // has 8,294,400 pixels: 24,883,200 bytes hashed and 33,177,600 handed on.
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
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

// Carries on after a bad part so that one run names each unreadable manifest. On false, parts
// holds just the ones that parsed.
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
            // readText's message already names the path and the parser's does not. The two are
            // told apart by the "cannot read" prefix, so rewording it in readText would print the
            // path twice.
            say(name + ": " + (error.rfind("cannot read", 0) == 0 ? error : path + ": " + error));
            ok = false;
            continue;
        }
        parts.push_back(std::move(part));
    }
    return ok;
}

} // namespace

// "a/p1/manifest.json" gives "a/p1", and a bare "manifest.json" gives ".", so a slash and a file
// name can be added to the result. Other text is taken as a directory and returned unchanged.
std::string partDirectory(const std::string& part)
{
    if (endsWith(part, "/manifest.json"))
        return part.substr(0, part.size() - std::string("/manifest.json").size());
    if (part == "manifest.json")
        return ".";
    return part;
}

namespace {

// The song's samples for the whole range as the show decodes them, from the
// data at video.dataPath, and that data's digest. Starts the show for it (its
// song decoder) and shuts it down again, so that no GL context is held
// while the frames are encoded.
bool songForRange(const Options& video, std::vector<std::uint8_t>& wav, std::int64_t& sampleCount,
                  std::string& dataSha256)
{
    const FrameClock clock = frameClockFor(video.fromSeconds, video.rate);
    struct stat st {};
    // Checked before the show is started, so that a mistyped path is reported with the system's
    // own reason.
    if (!video.dataPath.empty() && ::stat(video.dataPath.c_str(), &st) != 0) {
        say("--data " + video.dataPath + ": " + std::strerror(errno));
        return false;
    }
    ShowDriver driver;
    std::string error;
    if (!driver.start(video, clock, error)) {
        say("the show did not start (its song is needed): " + error);
        return false;
    }
    // Only the data digest is taken from this manifest; the identity written beside the video is
    // the one given to commit.
    Manifest here;
    if (!recordRunIdentity(video.dataPath, here, error)) {
        say(error);
        driver.shutDown();
        return false;
    }
    dataSha256 = here.dataSha256;
    std::vector<std::int16_t> pcm;
    int channels = 0;
    int rate = 0;
    if (!lumarack::readSongPcm(pcm, channels, rate)) {
        // No song is not a failure: empty samples with a valid stereo 44100 Hz format still let
        // the span be counted and a sound track be made.
        say("the archive holds no song1.ogg that decodes; the video's sound is silence");
        pcm.clear();
        channels = 2;
        rate = 44100;
    }
    std::int64_t firstSample = 0;
    // The span is sized by the number of frames, so that sound and picture cover the same time.
    // 300 frames at 30 fps last 10 s, which is 441,000 samples at 44100 Hz.
    audioSpan(video.fromSeconds, framesOfRange(video), video.rate, rate, firstSample, sampleCount);
    wav = wavBytes(pcm, channels, rate, firstSample, sampleCount);
    driver.shutDown();
    return true;
}

} // namespace

// Starts from the part's options so that size, rate, range and the drawing options stay those of
// the frames. Only what concerns the output file, the data path and debug comes from the join's
// own command line.
Options joinedVideoOptions(const Options& part, const Options& output)
{
    Options video = part;
    video.command = Command::Video;
    video.out = output.out;
    video.container = output.container;
    video.lossless = output.lossless;
    video.dataPath = output.dataPath;
    video.debug = output.debug;
    // A count of 0 means the whole range. A part's 2/4 left in place would make manifestText mark
    // the joined video as a part.
    video.chunkIndex = 0;
    video.chunkCount = 0;
    video.jobs = 1;
    video.replaceFrames = false;
    return video;
}

// The cheap checks run before the show is started for its song, and ffmpeg comes last. After a
// false return the caller may still call abandon, because temp_ and started_ record how far this
// got.
bool JoinedVideo::start(const Options& video, std::string& dataSha256)
{
    video_ = video;
    if (video.width % 2 != 0 || video.height % 2 != 0) {
        say("the frames are " + std::to_string(video.width) + "x" + std::to_string(video.height) +
            "; a video needs an even width and height");
        return false;
    }
    if (const std::string problem = platform::replaceProblem(video.out); !problem.empty()) {
        say(problem);
        return false;
    }
    const std::string ffmpegPath = findOnPath("ffmpeg");
    if (ffmpegPath.empty()) {
        say("ffmpeg was not found on PATH; a video needs it (Debian: apt-get install ffmpeg)");
        return false;
    }
    // With SIGPIPE ignored, writing to an ffmpeg that has exited fails with an error instead of
    // ending this process, so the temporary can still be removed.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::uint8_t> wav;
    if (!songForRange(video, wav, sampleCount_, dataSha256))
        return false;
    // Placed before the temporary is made, since from then on an interrupted run has a file to
    // remove: encode sees the signal through interrupted() and abandon cleans up.
    platform::deferTermination();

    std::string error;
    int tempFd = -1;
    // The descriptor is not needed, only the reserved name: ffmpeg is given the path and opens the
    // file itself.
    if (!createTemporaryBeside(video.out, temp_, tempFd, error)) {
        say(error);
        return false;
    }
    ::close(tempFd);
    EncodeJob job;
    job.container = video.container;
    job.width = video.width;
    job.height = video.height;
    job.fps = video.rate;
    job.outputPath = temp_;
    job.withAudio = true;
    job.lossless = video.lossless;
    std::vector<std::string> args = ffmpegArguments(job);
    // Runs the very program found on PATH above, in place of the name in the argument list.
    args[0] = ffmpegPath;
    if (!ffmpeg_.start(args, wav, error)) {
        say(error);
        // started_ is still false here, so this removes the temporary and kills nothing.
        discard();
        return false;
    }
    started_ = true;
    return true;
}

// A sliding window over files: i is the frame being piped, launched the next to decode. At i = 0
// files 0, 1 and 2 are started, at i = 1 file 3 joins. Results are taken from the front of the
// queue, so frames reach ffmpeg in list order whichever decode ends first.
bool JoinedVideo::encode(const std::vector<FrameFile>& files, const std::function<bool(const std::string&)>& ready)
{
    // A few frames decoded ahead on threads of their own while this one is
    // piped: decoding a 4K PNG takes longer than handing it on.
    constexpr std::size_t kAhead = 3;
    // std::async copies its arguments, so each thread works on its own path and sizes.
    auto decodeAt = [&](std::size_t i) {
        return std::async(std::launch::async, decodeFrame, files[i].path, video_.width, video_.height);
    };
    Progress progress(static_cast<std::int64_t>(files.size()), video_.fps);
    std::deque<std::future<DecodedFrame>> ahead;
    std::size_t launched = 0;
    bool failed = false;
    for (std::size_t i = 0; i < files.size() && !failed && !interrupted(); ++i) {
        while (launched < files.size() && launched < i + kAhead) {
            // Asked on this thread and in order before the decode starts, so no decoder opens a
            // file not yet reported as there. A false answer also drops the earlier frames still
            // in the window.
            if (!ready(files[launched].path)) {
                failed = true;
                break;
            }
            ahead.push_back(decodeAt(launched++));
        }
        if (failed)
            break;
        // The loop above leaves launched greater than i, so the queue holds at least frame i;
        // get() waits until it is decoded.
        DecodedFrame frame = ahead.front().get();
        ahead.pop_front();
        // The digest is compared before the write, so a changed frame never reaches ffmpeg. An
        // empty recorded digest skips the comparison.
        if (!frame.ok) {
            say(frame.error);
            failed = true;
        } else if (!files[i].sha256.empty() && frame.sha256 != files[i].sha256) {
            say(files[i].path + " does not match its part's manifest (changed since it was drawn?)");
            failed = true;
        } else if (!ffmpeg_.write(frame.rgba.data(), frame.rgba.size())) {
            say("ffmpeg stopped taking frames");
            failed = true;
        } else {
            // Kept only once ffmpeg has taken the frame: commit uses the length of this list as
            // the video's frame count.
            digests_.push_back(std::move(frame.sha256));
            progress.update(static_cast<std::int64_t>(digests_.size()));
        }
    }
    // After an early stop up to two decodes may still run. Waiting for them means no thread is
    // reading a part's files once this returns.
    for (auto& f : ahead)
        f.wait();
    progress.finish();
    // Comparing the totals assumes digests_ was empty at the start, so call this once per object
    // and do not mix it with encodeFrame.
    return !failed && !interrupted() && digests_.size() == files.size();
}

// The digest is recorded as given, so the caller must have taken it from these same pixels. The
// buffer must hold width * height * 4 bytes, as in decodeFrame.
bool JoinedVideo::encodeFrame(const std::vector<std::uint8_t>& rgba, std::string sha256)
{
    if (!ffmpeg_.write(rgba.data(), rgba.size())) {
        say("ffmpeg stopped taking frames");
        return false;
    }
    digests_.push_back(std::move(sha256));
    return true;
}

// Call after a successful start, once the frames are handed on. The manifest is written last, so
// it never describes a video that was not put in place; if writing it fails, the video stays and
// the status is 1.
int JoinedVideo::commit(const Manifest& identity)
{
    const int status = ffmpeg_.finish();
    // Cleared as soon as ffmpeg has ended, so that discard does not try to kill it.
    started_ = false;
    struct stat written {};
    if (status != 0 || ::stat(temp_.c_str(), &written) != 0 || written.st_size == 0) {
        discard();
        say("ffmpeg failed (exit status " + std::to_string(status) + "); " + terminal_text::shortPath(video_.out) +
            " was not written");
        return 1;
    }
    std::string error;
    // On failure temp_ keeps its name, and the destructor then discards the file.
    if (!platform::replaceWithTemporary(temp_, video_.out, error)) {
        say(error + "; " + terminal_text::shortPath(video_.out) + " was not written");
        return 1;
    }
    // The temporary has become the target; forgetting its name leaves nothing for discard to
    // remove.
    temp_.clear();
    say("wrote " + terminal_text::shortPath(video_.out) + ": " + std::to_string(digests_.size()) + " frames at " +
        video_.rate.text() + " fps with " + std::to_string(sampleCount_) + " samples of sound");

    // The manifest a one-process run of the same video writes.
    Manifest manifest = identity;
    manifest.options = video_;
    manifest.frameCount = static_cast<std::int64_t>(digests_.size());
    manifest.frameSha256 = digests_;
    const std::string path = manifestPathFor(video_);
    const std::string text = manifestText(manifest);
    if (!writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), error)) {
        say(error + "; the manifest was not written");
        return 1;
    }
    say("wrote " + path);
    return 0;
}

// Also fits after a failed start, as discard undoes only what was begun. SIGTERM (15) gives 143.
int JoinedVideo::abandon()
{
    discard();
    say((interrupted() ? "interrupted; " : "") + terminal_text::shortPath(video_.out) + " was not written");
    return interrupted() ? 128 + platform::terminationSignal() : 1;
}

// Can run more than once, since each step clears its own mark. ffmpeg is stopped before its output
// file is removed.
void JoinedVideo::discard()
{
    if (started_) {
        ffmpeg_.kill();
        started_ = false;
    }
    if (!temp_.empty()) {
        platform::discardTemporary(temp_);
        temp_.clear();
    }
}

JoinedVideo::~JoinedVideo()
{
    discard();
}

// Names count through the whole range but digests through the part: with span.first 5 and count 5,
// frames 5 to 9 are paired with digests 0 to 4.
std::vector<FrameFile> partFrameFiles(const std::vector<JoinPart>& ordered, std::int64_t total)
{
    std::vector<FrameFile> files;
    for (const JoinPart& p : ordered) {
        const Options& o = p.manifest.options;
        const ChunkSpan span = chunkSpan(total, o.chunkIndex, o.chunkCount);
        for (std::int64_t k = 0; k < span.count; ++k)
            files.push_back({frameFileName(partDirectory(p.name), span.first + k),
                             k < static_cast<std::int64_t>(p.manifest.frameSha256.size())
                                 ? p.manifest.frameSha256[static_cast<std::size_t>(k)]
                                 : std::string()});
    }
    return files;
}

int joinParts(const std::vector<std::string>& names, const Options& output)
{
    installConsole();
    std::vector<JoinPart> parts;
    if (!readParts(names, parts))
        return 1;
    // All the problems are collected and printed, so the user can put them right in one go.
    const std::vector<std::string> problems = joinProblems(parts, &framesOfRange);
    if (!problems.empty()) {
        for (const std::string& p : problems)
            say(p);
        say("the parts are not one capture; " + terminal_text::shortPath(output.out) + " was not written");
        return 1;
    }
    parts = partsInOrder(std::move(parts));
    // A reference into parts, which must not be reordered or resized from here on.
    const Manifest& first = parts.front().manifest;
    const Options video = joinedVideoOptions(first.options, output);

    JoinedVideo joined;
    std::string dataSha256;
    if (!joined.start(video, dataSha256))
        return joined.abandon();
    // The song must come from the data the frames were drawn from.
    if (dataSha256 != first.dataSha256) {
        say("data.sha256: the parts were drawn from \"" + first.dataSha256 + "\", --data " + video.dataPath + " is \"" +
            dataSha256 + "\"; the song must come from the same data");
        return joined.abandon();
    }
    const std::vector<FrameFile> files = partFrameFiles(parts, framesOfRange(video));
    // The parts are already finished, so there is nothing to wait for; a missing file shows up as
    // a decoding error.
    if (!joined.encode(files, [](const std::string&) { return true; }))
        return joined.abandon();
    return joined.commit(first);
}

int runJoin(const Options& options)
{
    return joinParts(options.parts, options);
}

} // namespace capture
