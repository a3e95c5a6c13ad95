// Checking a capture against its manifest: see verify_command.h.
#include "capture/verify_command.h"

#include "host/show_frame.h"
#include "capture/console.h"
#include "capture/capture_split.h"
#include "capture/frame_clock.h"
#include "capture/frame_hash.h"
#include "capture/pixel_readback.h"
#include "capture/png_frame_writer.h"
#include "capture/run_identity.h"
#include "capture/show_driver.h"
#include "platform/termination.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace capture {

namespace {

// Redraws a sample of a capture's frames and compares their digests with those in its manifest.
// runVerify reads and parses the manifest, starts the show with the recorded options, and compares
// program, data and driver before drawing, since a difference there makes it give up. pickFrames
// then chooses positions from a seed, and each chosen frame is drawn, read back and hashed in
// turn. Once the show has started, every return goes through the finish lambda, which releases the
// readback and shuts the show down.
bool readText(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    text = s.str();
    return true;
}

std::uint64_t clockSeed()
{
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// How a frame is known to the user: its file for `frames`.
std::string frameName(const Options& captured, std::int64_t n)
{
    std::string name = "frame " + std::to_string(n);
    if (captured.command == Command::Frames) {
        const std::string file = frameFileName(captured.out, n);
        name += " (" + file.substr(file.find_last_of('/') + 1) + ")";
    }
    return name;
}

void addDifference(std::vector<std::string>& out, const char* field, const std::string& recorded,
                   const std::string& now)
{
    if (recorded != now)
        out.push_back(std::string(field) + ": the manifest has \"" + recorded + "\", this run \"" + now + "\"");
}

} // namespace

std::vector<std::int64_t> pickFrames(std::int64_t frames, int count, std::uint64_t seed)
{
    std::vector<std::int64_t> picked;
    if (frames <= 0 || count <= 0)
        return picked;
    // Besides being the short way, this keeps the loop below finite: a set of positions under
    // frames can never hold more than frames entries.
    if (count >= frames) {
        for (std::int64_t n = 0; n < frames; ++n)
            picked.push_back(n);
        return picked;
    }
    // mt19937_64's sequence is fixed by the standard; taken modulo the range
    // (the bias is negligible next to 2^64), so a seed picks the same frames
    // with any standard library.
    std::mt19937_64 random(seed);
    std::set<std::int64_t> chosen;
    // Repeated draws do not grow the set, so the loop runs until count different positions are in.
    // With 100 frames, 205 and 305 both give 5 and count once.
    while (static_cast<int>(chosen.size()) < count)
        chosen.insert(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(frames)));
    // The set yields ascending order, which runVerify relies on: ShowDriver::draw only steps
    // forward, so an earlier frame after a later one would be drawn from the wrong state.
    picked.assign(chosen.begin(), chosen.end());
    return picked;
}

// Gives one line for each field that differs and an empty list when all four agree. The data path
// is not compared, so the same data under another path still passes.
std::vector<std::string> identityDifferences(const Manifest& recorded, const Manifest& current)
{
    std::vector<std::string> out;
    addDifference(out, "program.version", recorded.programVersion, current.programVersion);
    addDifference(out, "data.sha256", recorded.dataSha256, current.dataSha256);
    addDifference(out, "driver.renderer", recorded.glRenderer, current.glRenderer);
    addDifference(out, "driver.version", recorded.glVersion, current.glVersion);
    return out;
}

// Returns 2 when the manifest cannot be read or parsed, 1 for other failures and for differing
// frames, and 0 when none differed; a termination signal seen by finish replaces the status.
int runVerify(const Options& options)
{
    installConsole();
    std::string text;
    std::string error;
    Manifest manifest;
    if (!readText(options.manifestPath, text, error)) {
        say(error);
        return 2;
    }
    if (!parseManifest(text, manifest, error)) {
        say(options.manifestPath + ": " + error);
        return 2;
    }

    // The capture's own options on this run's data.
    Options captured = manifest.options;
    captured.dataPath = options.dataPath;
    captured.debug = options.debug;
    if (captured.dataPath.empty()) {
        say("no data.pak was found; give --data");
        return 1;
    }
    const bool single = captured.command == Command::Frame;
    // A single frame is treated as a range of one that starts at its own time, so the code below
    // needs no second path.
    const FrameClock clock = frameClockFor(single ? captured.atSeconds : captured.fromSeconds, captured.rate);
    // A part of a range (frames --chunk) holds that part's frames only.
    const ChunkSpan span = chunkSpan(single ? 1 : framesInRange(clock, captured.toSeconds, kShowEndMs),
                                     captured.chunkIndex, captured.chunkCount);
    const std::int64_t count = span.count;
    // Positions below count later index the recorded digests, so a range that now holds another
    // number of frames is refused before the show starts.
    if (count != manifest.frameCount) {
        say("frameCount: the manifest has " + std::to_string(manifest.frameCount) + " frames, its range holds " +
            std::to_string(count) + " for this program");
        return 1;
    }

    ShowDriver driver;
    PixelReadback readback;
    if (!driver.start(captured, clock, error)) {
        say("the show did not start: " + error);
        return 1;
    }
    platform::deferTermination();
    // The readback goes first because its GL objects need the context that the show's shutdown
    // takes down. A signal turns the status into 128 plus its number, so SIGINT (2) gives 130.
    auto finish = [&](int status) {
        readback.release();
        driver.shutDown();
        reportHeldBackLines();
        if (platform::terminationSignal() != 0)
            return 128 + platform::terminationSignal();
        return status;
    };
    if (!readback.init(captured.width, captured.height, error)) {
        say(error);
        return finish(1);
    }
    Manifest current;
    // Has to follow driver.start, as the renderer and version strings can only be read with a GL
    // context current.
    if (!recordRunIdentity(captured.dataPath, current, error)) {
        say(error);
        return finish(1);
    }
    const std::vector<std::string> differences = identityDifferences(manifest, current);
    for (const std::string& d : differences)
        say(d);
    if (!differences.empty()) {
        say(options.manifestPath + " was made with another program, data or driver; its frames were not drawn");
        return finish(1);
    }

    // The seed is printed with the run, so a sample picked from the clock can be repeated with
    // --seed.
    const std::uint64_t seed = options.seed.value_or(clockSeed());
    const std::vector<std::int64_t> frames = pickFrames(count, options.verifyFrames, seed);
    std::printf("verifying %zu of %lld frames of %s, seed %llu (again: --seed %llu)\n", frames.size(),
                static_cast<long long>(count), options.manifestPath.c_str(), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    int mismatches = 0;
    std::vector<std::uint8_t> rgba;
    for (const std::int64_t k : frames) {
        if (platform::terminationSignal() != 0)
            break;
        // Three numberings meet here: k counts within the part, n within the whole range, and
        // firstIndex + n within the show. For a part whose first frame is 300, k = 5 means frame
        // 305 of the range but digest 5 of the manifest.
        const std::int64_t n = span.first + k;
        const std::string name = frameName(captured, n);
        // A frame past the show's end counts as a mismatch, and the loop goes on so that each
        // later pick is reported too.
        if (!driver.draw(clock.firstIndex + n)) {
            std::printf("%s: the show had ended before it\n", name.c_str());
            ++mismatches;
            continue;
        }
        if (captured.debug)
            driver.checkGlErrors(clock.firstIndex + n);
        // Must come before the next draw, which reuses the back buffer this reads.
        readback.readNow(rgba);
        const std::string digest = frameSha256(rgba.data(), captured.width, captured.height);
        const std::string& recorded = manifest.frameSha256[static_cast<std::size_t>(k)];
        if (digest == recorded) {
            std::printf("%s at %.3f ms: matches\n", name.c_str(), clock.ms(clock.firstIndex + n));
        } else {
            std::printf("%s at %.3f ms: DIFFERS (manifest %s, drawn %s)\n", name.c_str(),
                        clock.ms(clock.firstIndex + n), recorded.c_str(), digest.c_str());
            ++mismatches;
        }
        std::fflush(stdout);
    }
    if (mismatches == 0)
        std::printf("all %zu frames match\n", frames.size());
    else
        std::printf("%d of %zu frames differ\n", mismatches, frames.size());
    return finish(mismatches == 0 ? 0 : 1);
}

} // namespace capture
