// capture_options.h: the command line of m3917-capture, parsed into one plain
// record, and its usage text.
//
// Pure: no files, no GL. main.cpp parses once at start; a failed parse is
// answered with the reason and the usage on standard error and exit status 2.
// Tests feed it tables of argument lists.
//
// Units: seconds of music time for --at/--from/--to, frames per second for
// --fps, pixels for --size.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace capture {

enum class Command { Frame, Frames, Sheet, Video, Flashes };

enum class Container { Mp4, Mkv, Webm };

struct Options {
    Command command = Command::Frame;
    std::string out;                 // file (or directory for `frames`; may be empty for `flashes`)
    double atSeconds = 0.0;          // frame
    double fromSeconds = 0.0;        // frames, video, flashes
    std::optional<double> toSeconds; // frames, video, flashes; none: the end of the show
    int fps = 60;
    int width = 1280;
    int height = 720;
    bool lowRes = false;
    // The reduced-flashing show, as the setup dialog's option.
    bool reducedFlashing = false;
    int aspectIndex = 2;  // 0 "4:3", 1 "16:10", 2 "16:9"
    std::string dataPath; // empty: data.pak in the usual places (host/data_location.h)
    bool debug = false;
    bool replaceFrames = false; // frames: --replace, the earlier run's frame files are removed
    Container container = Container::Mp4; // video, from the extension of `out`
};

struct ParseResult {
    enum class Kind { Run, Help, Error } kind = Kind::Error;
    Options options;
    std::string error; // for Kind::Error: one line, no trailing newline
};

// `args` are the arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& args);

std::string usageText();

// Of 4:3, 16:10 and 16:9, the index of the ratio nearest width / height.
int nearestAspectIndex(int width, int height);

} // namespace capture
