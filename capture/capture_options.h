// capture_options.h: the command line of m3917-capture, parsed into one plain
// record, and its usage text, both from one table of options for the picture
// commands and one for verify (optionDocs, verifyOptionDocs; the rows are in
// capture_options.cpp).
//
// Pure: no files, no GL. main.cpp parses once at start; a failed parse is
// answered with the reason and the usage on standard error and exit status 2.
// Tests feed it tables of argument lists.
//
// Units: seconds of music time for --at/--from/--to, frames per second for
// --fps, pixels for --size.
#pragma once

#include "common/option_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {

enum class Command { Frame, Frames, Sheet, Video, Flashes, Verify, Join };

enum class Container { Mp4, Mkv, Webm };

// A frame rate as a ratio of whole numbers, so that the NTSC-derived rates
// (30000/1001, 60000/1001) are exact and frame i of a range starting at S is
// at S + i * den / num with no drift. A whole number converts to n/1.
struct FrameRate {
    int num = 60;
    int den = 1;
    FrameRate() = default;
    FrameRate(int whole) : num(whole) {} // NOLINT: a whole rate is a rate
    FrameRate(int n, int d) : num(n), den(d) {}
    double perSecond() const { return static_cast<double>(num) / den; }
    // The nearest whole number of frames a second, at least 1.
    int rounded() const { return num < den ? 1 : (num + den / 2) / den; }
    // "60" or "30000/1001", as ffmpeg and the usage write it.
    std::string text() const
    {
        return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
    }
    bool operator==(const FrameRate& o) const { return num == o.num && den == o.den; }
};

struct Options {
    Command command = Command::Frame;
    std::string out;                 // file (or directory for `frames`; may be empty for `flashes`)
    double atSeconds = 0.0;          // frame
    double fromSeconds = 0.0;        // frames, video, flashes
    std::optional<double> toSeconds; // frames, video, flashes; none: the end of the show
    FrameRate rate;                  // --fps, exact: the frame times and the video's rate
    int fps = 60;                    // rate.rounded(): the display mode's refresh, the progress line, flashes
    int width = 1280;
    int height = 720;
    bool lowRes = false;
    // --supersample N: every frame drawn at N times the size and reduced
    // (render/supersample.h); 1 is none.
    int supersample = 1;
    // The reduced-flashing show, as the setup dialog's option.
    bool reducedFlashing = false;
    // --hud: the heads-up line of the author's mode over every frame drawn.
    bool hud = false;
    int aspectIndex = 2;  // 0 "4:3", 1 "16:10", 2 "16:9"
    std::string dataPath; // empty: data.pak in the usual places (host/data_location.h)
    bool debug = false;
    bool replaceFrames = false;           // frames: --replace, the earlier run's frame files are removed
    Container container = Container::Mp4; // video, from the extension of `out`
    bool lossless = false;                // video: --lossless, FFV1 RGB + FLAC in .mkv
    // verify: the manifest to check, how many of its frames to draw again, and
    // the seed that picks them (none: from the clock).
    std::string manifestPath;
    int verifyFrames = 5;
    std::optional<std::uint64_t> seed;
    // frames, video: --jobs K, the range drawn by K processes side by side
    // (capture_jobs.h); 1 draws it here.
    int jobs = 1;
    // frames: --chunk I/K, only the I-th (1 to K) of K equal parts of the
    // range (capture_split.h); chunkCount 0 is the whole range.
    int chunkIndex = 0;
    int chunkCount = 0;
    // frames: --stripe I/K, every K-th frame of the range from the I-th,
    // written raw to standard output (what `video --jobs` starts its parts
    // with); stripeCount 0 is not a stripe.
    int stripeIndex = 0;
    int stripeCount = 0;
    // join: the parts (frames directories of --chunk runs, or their
    // manifest.json files), in any order.
    std::vector<std::string> parts;
};

struct ParseResult {
    enum class Kind { Run, Help, Version, Error } kind = Kind::Error;
    Options options;
    std::string error; // for Kind::Error: one line, no trailing newline
};

// `args` are the arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& args);

std::string usageText();

// The options as the usage lists them: those of frame, frames, sheet, video
// and flashes (which commands take each: Option::contexts), and those of
// verify. The tests hold the manual page and the README to these.
std::vector<options::OptionDoc> optionDocs();
std::vector<options::OptionDoc> verifyOptionDocs();

// The command as it is typed: "frame", "frames", "sheet", ...
const char* commandName(Command command);

// --fps: a whole number ("60") or a ratio ("60000/1001"), reduced, from 1 to
// `maxFps` frames a second. False for anything else.
bool parseFrameRate(const std::string& text, int maxFps, FrameRate& out);

// The most processes --jobs starts and the most parts --chunk cuts a range
// into.
constexpr int kMaxJobs = 1024;

// --chunk: "I/K" with 1 <= I <= K <= kMaxJobs. False for anything else.
bool parseChunk(const std::string& text, int& index, int& count);

// --size by name: "4k" 3840x2160, "1440p", "1080p", "720p" (any case). False
// for other names.
bool sizePreset(const std::string& name, int& width, int& height);

// Of 4:3, 16:10 and 16:9, the index of the ratio nearest width / height.
int nearestAspectIndex(int width, int height);

} // namespace capture
