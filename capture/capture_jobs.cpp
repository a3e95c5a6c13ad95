// Several processes drawing one range: see capture_jobs.h.
#include "capture/capture_jobs.h"

#include "common/terminal_text.h"
#include "host/show_frame.h"
#include "capture/capture_join.h"
#include "capture/capture_manifest.h"
#include "capture/capture_split.h"
#include "capture/console.h"
#include "capture/frame_clock.h"
#include "capture/image_ops.h"
#include "capture/png_frame_writer.h"
#include "capture/stripe_stream.h"
#include "capture/frame_hash.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "platform/worker_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace capture {

namespace {

const char* const kAspectNames[] = {"4:3", "16:10", "16:9"};

bool interrupted()
{
    return platform::terminationSignal() != 0;
}

// Seconds written so that they parse back to the same double.
std::string exactSeconds(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

std::string selfPath()
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// The arguments of the process that draws part `index` of `count` into `dir`:
// every option that changes a pixel, as this run has it.
// A stripe part (no `dir`) writes every count-th frame to its standard output.
std::vector<std::string> partArguments(const std::string& program, const Options& o, int index, int count,
                                       const std::string& dir)
{
    const std::string part = std::to_string(index) + "/" + std::to_string(count);
    std::vector<std::string> a = {program, "frames"};
    if (dir.empty())
        a.insert(a.end(), {"--stripe", part});
    else
        a.insert(a.end(), {"--chunk", part, "--out", dir});
    a.insert(a.end(),
             {"--from", exactSeconds(o.fromSeconds), "--fps", o.rate.text(), "--size",
              std::to_string(o.width) + "x" + std::to_string(o.height), "--aspect", kAspectNames[o.aspectIndex]});
    if (o.toSeconds)
        a.insert(a.end(), {"--to", exactSeconds(*o.toSeconds)});
    if (o.lowRes)
        a.push_back("--low-res");
    if (o.reducedFlashing)
        a.push_back("--reduced-flashing");
    if (o.hud)
        a.push_back("--hud");
    if (o.debug)
        a.push_back("--debug");
    if (!o.dataPath.empty())
        a.insert(a.end(), {"--data", o.dataPath});
    return a;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh hidden directory in `parent`, for the parts.
bool makeWorkDirectory(const std::string& parent, const std::string& stem, std::string& dir)
{
    std::string templ = parent + "/." + stem + ".jobs-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        say("cannot make a directory for the parts in " + terminal_text::shortPath(parent) + ": " +
            std::strerror(errno));
        return false;
    }
    dir = templ;
    return true;
}

void removeTree(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string logTail(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // The last lines: a progress bar's carriage returns become new lines.
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    constexpr std::size_t kTail = 2000;
    if (text.size() > kTail)
        text = "..." + text.substr(text.size() - kTail);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::int64_t framesWritten(const std::vector<std::string>& dirs)
{
    std::int64_t n = 0;
    for (const std::string& d : dirs) {
        std::vector<std::string> names;
        std::string error;
        if (frameFilesIn(d, names, error))
            n += static_cast<std::int64_t>(names.size());
    }
    return n;
}

struct Worker {
    pid_t pid = -1;
    std::string dir; // empty for a stripe part
    std::string log;
    int stream = -1; // a stripe part's frames
    bool done = false;
    int status = 0;
};

void closeStreams(std::vector<Worker>& workers)
{
    for (Worker& w : workers)
        if (w.stream >= 0) {
            ::close(w.stream);
            w.stream = -1;
        }
}

// Starts the K part processes, `frames --chunk` parts writing into the work
// directory or, with `stripes`, `frames --stripe` parts writing into a pipe
// each; false (none left running) when one could not be started.
bool startParts(const Options& options, int count, const std::string& workDir, std::int64_t total,
                std::vector<Worker>& workers, bool stripes = false)
{
    const std::string program = selfPath();
    if (program.empty()) {
        say("cannot find this program's own file to start its parts");
        return false;
    }
    // LP_NUM_THREADS given to this run is the total to share out.
    int cores = usableCores();
    if (const char* given = std::getenv("LP_NUM_THREADS"); given != nullptr && std::atoi(given) > 0)
        cores = std::atoi(given);
    const int threads = threadsPerJob(cores, count);
    for (int i = 1; i <= count; ++i) {
        Worker w;
        if (!stripes)
            w.dir = workDir + "/part-" + std::to_string(i);
        w.log = workDir + "/part-" + std::to_string(i) + ".log";
        platform::WorkerCommand command;
        command.argv = partArguments(program, options, i, count, w.dir);
        command.environment = {"LP_NUM_THREADS=" + std::to_string(threads)};
        command.logPath = w.log;
        std::string error;
        int pipeEnds[2] = {-1, -1};
        if (stripes && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
            error = std::string("cannot make a pipe for a part: ") + std::strerror(errno);
        else {
            command.outputFd = pipeEnds[1];
            w.pid = platform::startWorker(command, error);
        }
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        w.stream = pipeEnds[0];
        if (w.pid < 0) {
            say(error);
            if (w.stream >= 0)
                ::close(w.stream);
            closeStreams(workers);
            for (Worker& other : workers) {
                platform::stopWorker(other.pid);
                platform::waitForWorker(other.pid);
            }
            workers.clear();
            return false;
        }
        workers.push_back(w);
    }
    say("drawing " + std::to_string(total) + " frames in " + std::to_string(count) +
        (count == 1 ? " process of " : " processes of ") + std::to_string(threads) + " rasteriser thread" +
        (threads == 1 ? "" : "s") + " each");
    return true;
}

// Takes the parts that have ended; the first that failed, or null.
const Worker* checkParts(std::vector<Worker>& workers)
{
    const Worker* failed = nullptr;
    for (Worker& w : workers) {
        if (!w.done && platform::workerEnded(w.pid, w.status))
            w.done = true;
        if (w.done && w.status != 0 && failed == nullptr)
            failed = &w;
    }
    return failed;
}

// Waits for every part, with a progress line of the frames they have
// written when `progress` is set; true when every one succeeded. On a
// failure or an interruption the others are stopped.
bool finishParts(std::vector<Worker>& workers, Progress* progress)
{
    std::vector<std::string> dirs;
    for (const Worker& w : workers)
        dirs.push_back(w.dir);
    const Worker* failed = nullptr;
    for (;;) {
        failed = checkParts(workers);
        const bool allDone = std::all_of(workers.begin(), workers.end(), [](const Worker& w) { return w.done; });
        if (allDone || failed != nullptr || interrupted())
            break;
        if (progress != nullptr)
            progress->update(framesWritten(dirs));
        std::this_thread::sleep_for(std::chrono::milliseconds(progress != nullptr ? 250 : 20));
    }
    for (Worker& w : workers)
        if (!w.done)
            platform::stopWorker(w.pid);
    for (Worker& w : workers)
        if (!w.done) {
            w.status = platform::waitForWorker(w.pid);
            w.done = true;
        }
    if (progress != nullptr) {
        progress->update(framesWritten(dirs));
        progress->finish();
    }
    if (interrupted())
        return false;
    if (failed != nullptr) {
        const std::size_t index = static_cast<std::size_t>(failed - workers.data()) + 1;
        say("part " + std::to_string(index) + "/" + std::to_string(workers.size()) + " failed (exit status " +
            std::to_string(failed->status) + "); it said:\n" + logTail(failed->log));
        return false;
    }
    return true;
}

// The parts' manifests, checked to be one capture.
bool partManifests(const std::vector<Worker>& workers, std::vector<JoinPart>& parts)
{
    for (const Worker& w : workers) {
        std::ifstream in(w.dir + "/manifest.json", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        JoinPart part;
        part.name = w.dir;
        std::string error;
        if (!parseManifest(s.str(), part.manifest, error)) {
            say(w.dir + "/manifest.json: " + error);
            return false;
        }
        parts.push_back(std::move(part));
    }
    const auto problems = joinProblems(parts, &framesOfRange);
    for (const std::string& p : problems)
        say(p);
    if (!problems.empty())
        return false;
    parts = partsInOrder(std::move(parts));
    return true;
}

// `frames --jobs`: the parts' files moved into the directory, one manifest
// for the range from the parts' (checked to be one capture).
int gatherFrames(const Options& options, const std::vector<Worker>& workers)
{
    std::vector<JoinPart> parts;
    if (!partManifests(workers, parts))
        return 1;
    Manifest whole = parts.front().manifest;
    whole.options = options;
    whole.frameSha256.clear();
    std::int64_t moved = 0;
    for (const JoinPart& p : parts) {
        std::vector<std::string> names;
        std::string error;
        if (!frameFilesIn(p.name, names, error)) {
            say(error);
            return 1;
        }
        for (const std::string& name : names) {
            const std::string from = p.name + "/" + name;
            const std::string to = options.out + "/" + name;
            if (::rename(from.c_str(), to.c_str()) != 0) {
                say("cannot move " + from + " to " + to + ": " + std::strerror(errno));
                return 1;
            }
            ++moved;
        }
        whole.frameSha256.insert(whole.frameSha256.end(), p.manifest.frameSha256.begin(), p.manifest.frameSha256.end());
    }
    whole.frameCount = static_cast<std::int64_t>(whole.frameSha256.size());
    const std::string path = manifestPathFor(options);
    const std::string text = manifestText(whole);
    std::string error;
    if (!writeFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), error)) {
        say(error + "; the manifest was not written");
        return 1;
    }
    say("wrote " + std::to_string(moved) + " frames to " + terminal_text::shortPath(options.out));
    say("wrote " + path);
    return 0;
}

// `frames --jobs` into a directory as `frames` takes it: made if missing, an
// earlier run's frames refused unless --replace, then removed.
bool prepareFramesDirectory(const Options& options)
{
    const std::string& dir = options.out;
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        say("cannot make the directory " + terminal_text::shortPath(dir) + ": " + std::strerror(errno));
        return false;
    }
    std::vector<std::string> stale;
    std::string error;
    if (!frameFilesIn(dir, stale, error)) {
        say(error);
        return false;
    }
    if (!stale.empty() && !options.replaceFrames) {
        say(terminal_text::shortPath(dir) + " already holds " + std::to_string(stale.size()) + " frame file" +
            (stale.size() == 1 ? "" : "s") + "; give --replace to remove them first, or choose another directory");
        return false;
    }
    for (const std::string& name : stale) {
        const std::string path = dir + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            say("cannot remove " + path + ": " + std::strerror(errno));
            return false;
        }
    }
    if (::unlink(manifestPathFor(options).c_str()) != 0 && errno != ENOENT) {
        say("cannot remove " + manifestPathFor(options) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// `video --jobs`: the parts' frames encoded in order while the parts are
// still drawing (frame files appear complete, renamed into place), then the
// parts' manifests checked against each other and against the frames
// encoded before the video is put in place.
int drawAndEncode(const Options& options, int count, std::string& workDir, std::int64_t total,
                  std::vector<Worker>& workers)
{
    JoinedVideo joined;
    std::string dataSha256;
    // The song first, so that the show started for it is gone before the
    // parts start theirs.
    if (!joined.start(joinedVideoOptions(options, options), dataSha256))
        return joined.abandon();
    if (!makeWorkDirectory(directoryOf(options.out), nameOf(options.out), workDir) ||
        !startParts(options, count, workDir, total, workers))
        return joined.abandon();
    std::vector<FrameFile> files;
    for (int i = 1; i <= count; ++i) {
        const ChunkSpan span = chunkSpan(total, i, count);
        for (std::int64_t k = 0; k < span.count; ++k)
            files.push_back({frameFileName(workers[static_cast<std::size_t>(i - 1)].dir, span.first + k), {}});
    }
    auto ready = [&](const std::string& path) {
        for (;;) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0)
                return true;
            if (checkParts(workers) != nullptr || interrupted())
                return false;
            // A part that ended well has written all its frames.
            const bool allDone = std::all_of(workers.begin(), workers.end(), [](const Worker& w) { return w.done; });
            if (allDone) {
                say(path + " was not written by its part");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    const bool encoded = joined.encode(files, ready);
    const bool drawn = finishParts(workers, nullptr);
    if (!encoded || !drawn)
        return joined.abandon();
    std::vector<JoinPart> parts;
    if (!partManifests(workers, parts))
        return joined.abandon();
    std::vector<std::string> recorded;
    for (const JoinPart& p : parts)
        recorded.insert(recorded.end(), p.manifest.frameSha256.begin(), p.manifest.frameSha256.end());
    if (recorded != joined.digests()) {
        say("the frames encoded differ from the digests their parts recorded");
        return joined.abandon();
    }
    if (parts.front().manifest.dataSha256 != dataSha256) {
        say("data.sha256: the parts were drawn from other data than the song was read from");
        return joined.abandon();
    }
    return joined.commit(parts.front().manifest);
}

std::string gigabytes(std::int64_t bytes)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return buf;
}

// The memory free for new processes: MemAvailable, or -1 when unknown.
// M3917_TEST_MEM_AVAILABLE_KB stands in for it, so that a test can show a
// small machine without being one.
std::int64_t availableMemory()
{
    if (const char* given = std::getenv("M3917_TEST_MEM_AVAILABLE_KB"); given != nullptr)
        return memAvailableBytes(std::string("MemAvailable: ") + given + " kB\n");
    std::ifstream in("/proc/meminfo");
    std::ostringstream s;
    s << in.rdbuf();
    return memAvailableBytes(s.str());
}

// `wanted` processes, fewer when they would not fit in the free memory (a
// swap storm or the OOM killer ending a part would cost more than the
// processes win), with a line saying so. A video's encoder is counted too.
int processesThatFit(const Options& options, int wanted)
{
    const std::int64_t available = availableMemory();
    const std::int64_t perProcess = processBytesFor(options.width, options.height);
    if (available < 0)
        return wanted;
    const std::int64_t encoder = options.command == Command::Video ? encoderBytesFor(options.width, options.height) : 0;
    const int fit = jobsThatFit(wanted, available - encoder, perProcess);
    if (fit < wanted)
        say("--jobs " + std::to_string(wanted) + " at " + std::to_string(options.width) + "x" +
            std::to_string(options.height) + " would need about " + gigabytes(wanted * perProcess + encoder) + " and " +
            gigabytes(available) + " is free: drawing in " + std::to_string(fit) + " process" + (fit == 1 ? "" : "es") +
            " instead");
    return fit;
}

// The digest of a frame as the encoder takes it (RGBA, top-down): that of
// its RGB bytes, as frame_hash.h's frameSha256 gives for the frame read back.
std::string topDownSha256(const std::vector<std::uint8_t>& rgba, std::vector<std::uint8_t>& rgb)
{
    const std::size_t pixels = rgba.size() / 4;
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return sha256Hex(rgb.data(), rgb.size());
}

// Waits up to a few seconds for `w` to end (a part whose stream broke is on
// its way out); true once it has.
bool partEnds(Worker& w)
{
    for (int i = 0; i < 250 && !w.done; ++i) {
        if (platform::workerEnded(w.pid, w.status))
            w.done = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return w.done;
}

// Stops the parts still running (their streams closed first, so that none
// is left blocked writing a frame) and waits for them.
void stopParts(std::vector<Worker>& workers)
{
    closeStreams(workers);
    for (Worker& w : workers)
        if (!w.done)
            platform::stopWorker(w.pid);
    for (Worker& w : workers)
        if (!w.done) {
            w.status = platform::waitForWorker(w.pid);
            w.done = true;
        }
}

// The stripe parts' manifests from the heads of their streams, checked to be
// one program on one driver and the data the song came from; the first.
bool stripeIdentity(std::vector<Worker>& workers, const std::string& dataSha256, Manifest& identity,
                    std::size_t& brokenPart)
{
    for (std::size_t i = 0; i < workers.size(); ++i) {
        std::string text;
        Manifest m;
        std::string error;
        if (!readStripeHeader(workers[i].stream, text, interrupted)) {
            brokenPart = i;
            return false;
        }
        if (!parseManifest(text, m, error)) {
            say("part " + std::to_string(i + 1) + "'s stream: " + error);
            return false;
        }
        if (i == 0)
            identity = m;
        else if (m.programVersion != identity.programVersion || m.dataSha256 != identity.dataSha256 ||
                 m.glRenderer != identity.glRenderer || m.glVersion != identity.glVersion) {
            say("part " + std::to_string(i + 1) + " runs another program, data or driver than part 1");
            return false;
        }
    }
    if (identity.dataSha256 != dataSha256) {
        say("data.sha256: the parts were drawn from other data than the song was read from");
        return false;
    }
    return true;
}

// `video --jobs` by stripes: frame n of the range drawn by part n mod K + 1,
// read from that part's pipe in turn and handed to the one encoder, so that
// no frame goes through a file. A part ahead of the others waits on its
// full pipe.
int drawStripesAndEncode(const Options& options, int count, std::string& workDir, std::int64_t total,
                         std::vector<Worker>& workers)
{
    JoinedVideo joined;
    std::string dataSha256;
    if (!joined.start(joinedVideoOptions(options, options), dataSha256))
        return joined.abandon();
    if (!makeWorkDirectory(directoryOf(options.out), nameOf(options.out), workDir) ||
        !startParts(options, count, workDir, total, workers, true))
        return joined.abandon();
    Manifest identity;
    std::size_t broken = workers.size();
    bool ok = stripeIdentity(workers, dataSha256, identity, broken);
    const std::size_t bytes = static_cast<std::size_t>(options.width) * options.height * 4;
    std::vector<std::uint8_t> frame(bytes);
    std::vector<std::uint8_t> rgb;
    Progress progress(total, options.fps);
    for (std::int64_t n = 0; ok && n < total && !interrupted(); ++n) {
        const std::size_t part = static_cast<std::size_t>(n % count);
        if (!readExactly(workers[part].stream, frame.data(), bytes, interrupted)) {
            broken = part;
            ok = false;
            break;
        }
        ok = joined.encodeFrame(frame, topDownSha256(frame, rgb));
        progress.update(n + 1);
    }
    progress.finish();
    if (!ok || interrupted()) {
        // The part whose stream ended early says why, once it has ended.
        std::string why;
        if (broken < workers.size() && !interrupted()) {
            Worker& w = workers[broken];
            const bool ended = partEnds(w);
            why = "part " + std::to_string(broken + 1) + "/" + std::to_string(workers.size()) +
                  (ended ? " failed (exit status " + std::to_string(w.status) + ")" : " stopped sending its frames") +
                  "; it said:\n" + logTail(w.log);
        }
        stopParts(workers);
        if (!why.empty())
            say(why);
        return joined.abandon();
    }
    // Every frame is in; the parts end on their own.
    closeStreams(workers);
    if (!finishParts(workers, nullptr))
        return joined.abandon();
    return joined.commit(identity);
}

} // namespace

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int runJobs(const Options& options)
{
    installConsole();
    // From here a signal is recorded: the parts are stopped and their
    // directory removed before the program ends.
    platform::deferTermination();
    const std::int64_t total =
        framesInRange(frameClockFor(options.fromSeconds, options.rate), options.toSeconds, kShowEndMs);
    // No part without a frame.
    const int count = processesThatFit(
        options, static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(options.jobs, total))));

    std::string workDir;
    if (options.command == Command::Frames) {
        if (!prepareFramesDirectory(options) || !makeWorkDirectory(options.out, "frames", workDir))
            return 1;
    }
    std::vector<Worker> workers;
    int status = 1;
    if (options.command == Command::Frames) {
        Progress progress(total, options.fps);
        if (startParts(options, count, workDir, total, workers) && finishParts(workers, &progress))
            status = gatherFrames(options, workers);
    } else if (options.reducedFlashing) {
        // The luminance limiter looks back over the frames drawn before each
        // one, so a stripe part would draw nearly all of them: the parts
        // draw stretches instead.
        status = drawAndEncode(options, count, workDir, total, workers);
    } else {
        status = drawStripesAndEncode(options, count, workDir, total, workers);
    }
    if (!workDir.empty())
        removeTree(workDir);
    if (interrupted())
        return 128 + platform::terminationSignal();
    return status;
}

} // namespace capture
