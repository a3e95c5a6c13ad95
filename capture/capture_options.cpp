// The command line: see capture_options.h.
#include "capture/capture_options.h"

#include "common/option_table.h"
#include "common/option_values.h"
#include "common/terminal_text.h"
#include "host/show_frame.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace capture {

namespace {

// The unit that --at and --from are checked in. The error messages and the usage spell 137.5 out
// as text, so a change to kShowEndMs has to be carried into those strings by hand.
constexpr double kShowEndSeconds = kShowEndMs / 1000.0;
constexpr int kMaxFps = 240;
// Small enough for tests, large enough that the half-size target and the
// grain textures keep whole pixels; the top is what llvmpipe's textures hold.
constexpr int kMinSide = 32;
// Applies to sizes typed as WxH. The named presets skip this check, so a new preset must lie
// between kMinSide and kMaxSide by itself.
constexpr int kMaxSide = 8192;
// --supersample: up to 4 x 4 samples a pixel, and the enlarged frame within
// the largest texture side drivers commonly offer.
constexpr int kMaxSupersampleFactor = 4;
// Limits the longer side times the factor: 3840 x 4 = 15360 passes, 8192 x 2 = 16384 just passes,
// and 8192 x 3 = 24576 is refused.
constexpr int kMaxSupersampledSide = 16384;

// Works on a copy, for comparing names and extensions without regard to case; o.out keeps the case
// the user typed. The lambda takes unsigned char because std::tolower is undefined for negative
// values, which a plain char above 127 may have.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    // The length test must come first: for a string shorter than the suffix the subtraction would
    // wrap round to a huge position and compare() would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A plain decimal number of seconds: no sign, no "inf"/"nan", no hex.
bool parseSeconds(const std::string& text, double& out)
{
    // strtod alone would also take "inf", "nan", hex such as "0x10" and leading blanks; this
    // character set shuts them out. The letter e and the signs stay in for exponents, so "1.5e1"
    // is 15.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    // Refuses a leading sign or exponent letter, such as "+5" or "e5", which the character set
    // above lets through.
    if (!std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '.')
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end pointer catches what strtod left unread: "1.2.3" stops after 1.2, and a lone "."
    // converts nothing. The finite test catches overflow, since "1e999" comes back as infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0.0)
        return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    out = value;
    return true;
}

bool parseInt(const std::string& text, int lo, int hi, int& out)
{
    return options::parseWholeNumber(text, lo, hi, out);
}

// The largest denominator a ratio may have: NTSC's 1001 and room beyond.
constexpr int kMaxFpsDenominator = 1000000;

bool parseSize(const std::string& text, int& w, int& h)
{
    // The names are tried first. sizePreset leaves w and h alone when it knows no such name, and
    // the text then goes on to be read as WxH.
    return sizePreset(text, w, h) || options::parseSize(text, kMinSide, kMaxSide, w, h);
}

// Builds the refusal that the parsers return at the first thing wrong. Its options are bare
// defaults, not what had been read so far, so they mean nothing to a caller that sees Kind::Error.
ParseResult fail(std::string why)
{
    ParseResult r;
    r.kind = ParseResult::Kind::Error;
    r.error = std::move(why);
    return r;
}

// `flashes` writes nothing but its report, and that only when asked.
std::string flashesOutError(const std::string& out)
{
    // An empty name passes because the report file is optional. As with the setters of the tables,
    // an empty string returned means accepted and anything else is the reason for refusal.
    if (!out.empty() && !endsWith(lower(out), ".json"))
        return "--out must name a .json file (the CSV is written beside it)";
    return {};
}

// The bit of a command in Option::contexts.
constexpr unsigned bit(Command command)
{
    // The position comes from the enumerator's value: Frame is 1, Frames 2, Sheet 4, Video 8,
    // Flashes 16. The masks are built through this function, so reordering Command does not break
    // them.
    return 1u << static_cast<unsigned>(command);
}

// The commands that work on a stretch of the show and so take --from and --to: 2 | 8 | 16 = 26.
constexpr unsigned kRanged = bit(Command::Frames) | bit(Command::Video) | bit(Command::Flashes);
// Adds frame and sheet, which have no range but still take --fps: 26 | 1 | 4 = 31.
constexpr unsigned kStepped = kRanged | bit(Command::Frame) | bit(Command::Sheet);

// The picture commands' options as given: values are kept as text and checked
// together once all are read, since some depend on others (--to on --from,
// the default aspect on --size, --out's extension on the command), and the
// last of an option given twice wins.
struct Given {
    // Switches go straight in here, since they have no value to check. It also carries the
    // command, set before the table is read.
    Options o;
    // An optional tells an option that was not given from one given an empty value. parseArguments
    // needs the difference: flashes may do without --out, but --out "" is an error.
    std::optional<std::string> out, size, aspect, data, fps, at, from, to, jobs, chunk, stripe, supersample;
};

// The member is a template argument, so each table row gets a plain function of its own for .set.
// Nothing is checked here; the empty string returned means accepted, and parseArguments judges the
// text later.
template <std::optional<std::string> Given::*Field>
std::string keep(Given& g, const std::string& value)
{
    g.*Field = value;
    return {};
}

// The value goes unused, as the rows of this kind take no argument. A switch can only be turned
// on, so giving it twice does no harm.
template <bool Options::*Field>
std::string turnOn(Given& g, const std::string&)
{
    g.o.*Field = true;
    return {};
}

// The options of frame, frames, sheet, video and flashes, in the usage's
// order; `contexts` says which commands take each.
const std::vector<options::Option<Given>>& pictureTable()
{
    // Built once, on the first call, and kept for the life of the program, so the reference
    // returned stays valid. The --version and --help rows have no .set: parseArguments answers
    // both before it reads this table, and the rows are there for the usage text.
    static const std::vector<options::Option<Given>> rows = {
        {.name = "--out",
         .argument = "FILE",
         .help = "what to write (see the commands above)",
         .set = keep<&Given::out>},
        {.name = "--at",
         .argument = "SECONDS",
         .help = "frame: the music time of the frame",
         .set = keep<&Given::at>,
         .contexts = bit(Command::Frame)},
        {.name = "--from",
         .argument = "SECONDS",
         .help = "the start of the range (default 0; frames, video, flashes)",
         .set = keep<&Given::from>,
         .contexts = kRanged},
        {.name = "--to",
         .argument = "SECONDS",
         .help = "the end of the range (default: the end of the show, 137.5 s)",
         .set = keep<&Given::to>,
         .contexts = kRanged},
        {.name = "--fps",
         .argument = "N|N/D",
         .help = "frame rate the show is stepped at (default 60; frame, sheet,\n"
                 "video, frames, flashes), a ratio such as 30000/1001 or\n"
                 "60000/1001 exact (flashes: whole numbers only)",
         .set = keep<&Given::fps>,
         .contexts = kStepped},
        {.name = "--size",
         .argument = "WxH",
         .help = "picture size in pixels (default 1280x720), or a preset:\n"
                 "4k (3840x2160), 1440p (2560x1440), 1080p, 720p",
         .set = keep<&Given::size>},
        {.name = "--low-res",
         .help = "render the scenes at half size, as the setup dialog's option",
         .set = turnOn<&Options::lowRes>},
        {.name = "--supersample",
         .argument = "N",
         .help = "draw every frame at N times the size (2, 3 or 4) and reduce it\n"
                 "in linear light: anti-aliased, and N x N times the work",
         .set = keep<&Given::supersample>},
        {.name = "--reduced-flashing",
         .help = "the reduced-flashing show, as the setup dialog's option",
         .set = turnOn<&Options::reducedFlashing>},
        {.name = "--hud",
         .help = "draw the author's heads-up line over every frame (frame,\n"
                 "frames, sheet, video)",
         .set = turnOn<&Options::hud>,
         .contexts = bit(Command::Frame) | bit(Command::Frames) | bit(Command::Sheet) | bit(Command::Video)},
        {.name = "--aspect",
         .argument = "R",
         .help = "4:3, 16:10 or 16:9 (default: the one nearest the size)",
         .set = keep<&Given::aspect>},
        {.name = "--data",
         .argument = "PATH",
         .help = "the show's data: a .pak archive or a directory\n"
                 "(default: data.pak beside the program, then in the working\n"
                 "directory, then in ../share/m3917/ beside the program)",
         .set = keep<&Given::data>},
        {.name = "--debug",
         .help = "check for OpenGL errors after every frame and tell the\n"
                 "memory held every 5 s of show time (frames, video)",
         .set = turnOn<&Options::debug>},
        {.name = "--lossless",
         .help = "video: FFV1 in RGB with the song as FLAC, every frame's\n"
                 "pixels kept exactly (.mkv only)",
         .set = turnOn<&Options::lossless>,
         .contexts = bit(Command::Video)},
        {.name = "--replace",
         .help = "frames: remove the frame files an earlier run left in the\n"
                 "directory (without it, such a directory is refused)",
         .set = turnOn<&Options::replaceFrames>,
         .contexts = bit(Command::Frames)},
        {.name = "--jobs",
         .argument = "K",
         .help = "frames, video: the range drawn by K processes side by side,\n"
                 "each given its share of the cores (LP_NUM_THREADS); the\n"
                 "output is the one a single process writes",
         .set = keep<&Given::jobs>,
         .contexts = bit(Command::Frames) | bit(Command::Video)},
        {.name = "--chunk",
         .argument = "I/K",
         .help = "frames: the I-th (1 to K) of K equal parts of the range,\n"
                 "with its manifest; `join` puts the K parts together",
         .set = keep<&Given::chunk>,
         .contexts = bit(Command::Frames)},
        {.name = "--stripe",
         .argument = "I/K",
         .help = "frames: every K-th frame of the range from the I-th,\n"
                 "written to standard output as raw RGBA (what video --jobs\n"
                 "starts its parts with); no --out",
         .set = keep<&Given::stripe>,
         .contexts = bit(Command::Frames)},
        {.name = "--version", .help = "the version"},
        {.name = "--help", .help = "this text"},
    };
    return rows;
}

// Checked and stored at once, without the detour through Given, because no option of verify
// depends on another.
std::string setVerifyFrames(Options& o, const std::string& value)
{
    if (!parseInt(value, 1, 100000, o.verifyFrames))
        return "--frames wants a number of frames from 1 to 100000, not " + terminal_text::quoteValue(value);
    return {};
}

std::string setSeed(Options& o, const std::string& value)
{
    char* end = nullptr;
    // strtoull reports overflow only through errno and never clears it, so a value left by an
    // earlier call would make a good seed look bad.
    errno = 0;
    const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
    // The first character must be a digit because strtoull skips blanks and takes a sign, and
    // would turn "-1" into a huge number without complaint. *end refuses trailing text such as
    // "12x", and errno refuses numbers too large for the type.
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end != '\0' || errno != 0)
        return "--seed wants a whole number, not " + terminal_text::quoteValue(value);
    o.seed = seed;
    return {};
}

// A switch of verify's and join's own tables, which read into Options itself.
template <bool Options::*Field>
std::string turnOnIn(Options& o, const std::string&)
{
    o.*Field = true;
    return {};
}

// Serves join's table as well as verify's. An empty path is refused because an empty dataPath
// stands for the default places, and the user's argument would otherwise be dropped silently.
std::string setVerifyData(Options& o, const std::string& value)
{
    if (value.empty())
        return "--data needs a path";
    o.dataPath = value;
    return {};
}

// verify MANIFEST [--frames K] [--seed N] [--data PATH]: the capture's own
// options come from the manifest, so only these are taken.
const std::vector<options::Option<Options>>& verifyTable()
{
    static const std::vector<options::Option<Options>> rows = {
        {.name = "--frames",
         .argument = "K",
         .help = "how many of the capture's frames to draw again (default 5)",
         .set = setVerifyFrames},
        {.name = "--seed",
         .argument = "N",
         .help = "the seed that picks them (default: from the clock)",
         .set = setSeed},
        {.name = "--data", .argument = "PATH", .help = "the show's data, as above", .set = setVerifyData},
        {.name = "--debug", .help = "check for OpenGL errors after every frame", .set = turnOnIn<&Options::debug>},
    };
    return rows;
}

std::string takeManifest(Options& o, const std::string& argument)
{
    // An empty manifestPath doubles as "none yet", so the second positional argument is the one
    // refused.
    if (!o.manifestPath.empty())
        return options::unexpectedArgument(argument);
    o.manifestPath = argument;
    return {};
}

ParseResult parseVerifyArguments(const std::vector<std::string>& args)
{
    Options o;
    o.command = Command::Verify;
    options::ReadRules<Options> rules;
    rules.unknownTail = " for verify";
    rules.positional = takeManifest;
    // Reading starts at index 1, since args[0] is the command's name. The first complaint from a
    // setter or from takeManifest ends the parse.
    if (std::string why = options::readOptions(verifyTable(), args, 1, o, rules); !why.empty())
        return fail(why);
    // Has to wait until all arguments are read: when no manifest is given, takeManifest is never
    // called and so cannot complain.
    if (o.manifestPath.empty())
        return fail("verify needs the manifest to check (NAME.manifest.json)");
    ParseResult r;
    // ParseResult starts out as Kind::Error, so a successful path has to set Run itself.
    r.kind = ParseResult::Kind::Run;
    r.options = o;
    return r;
}

// Looks only for an empty name; the extension is judged in parseJoinArguments, once every option
// is known.
std::string setJoinOut(Options& o, const std::string& value)
{
    if (value.empty())
        return "--out needs a path";
    o.out = value;
    return {};
}

// join PART... --out FILE [--lossless] [--data PATH]: the size, rate and
// range come from the parts' manifests, so only these are taken.
const std::vector<options::Option<Options>>& joinTable()
{
    static const std::vector<options::Option<Options>> rows = {
        {.name = "--out", .argument = "FILE", .help = "the joined video (.mp4, .mkv or .webm)", .set = setJoinOut},
        {.name = "--lossless",
         .help = "FFV1 in RGB with the song as FLAC (.mkv only)",
         .set = turnOnIn<&Options::lossless>},
        {.name = "--data", .argument = "PATH", .help = "the show's data, as above", .set = setVerifyData},
        {.name = "--debug", .help = "check for OpenGL errors after every frame", .set = turnOnIn<&Options::debug>},
    };
    return rows;
}

std::string takePart(Options& o, const std::string& argument)
{
    // Parts are kept in the order typed, with no check for repeats at this point.
    o.parts.push_back(argument);
    return {};
}

ParseResult parseJoinArguments(const std::vector<std::string>& args)
{
    Options o;
    o.command = Command::Join;
    options::ReadRules<Options> rules;
    rules.unknownTail = " for join";
    rules.positional = takePart;
    if (std::string why = options::readOptions(joinTable(), args, 1, o, rules); !why.empty())
        return fail(why);
    if (o.parts.empty())
        return fail("join needs the parts to join (the directories of frames --chunk runs)");
    if (o.out.empty())
        return fail("join needs --out");
    // Only the comparison uses lower case, so "SHOW.MKV" picks Mkv while o.out stays as typed.
    const std::string out = lower(o.out);
    if (endsWith(out, ".mp4"))
        o.container = Container::Mp4;
    else if (endsWith(out, ".mkv"))
        o.container = Container::Mkv;
    else if (endsWith(out, ".webm"))
        o.container = Container::Webm;
    else
        return fail("--out must name a .mp4, .mkv or .webm file");
    // Comes after the container is chosen, because until then it holds the default Mp4 and every
    // --lossless would be refused.
    if (o.lossless && o.container != Container::Mkv)
        return fail("--lossless writes FFV1 and FLAC, which need a .mkv file");
    ParseResult r;
    r.kind = ParseResult::Kind::Run;
    r.options = o;
    return r;
}

} // namespace

// Reads --stripe as well as --chunk, since both have the form I/K with the same limits.
bool parseChunk(const std::string& text, int& index, int& count)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    int k = 0;
    int i = 0;
    // K is read first because it is the upper limit for I: "3/8" gives k = 8, i = 3, while "9/8"
    // and "0/8" fail. The || keeps that order.
    if (!parseInt(text.substr(slash + 1), 1, kMaxJobs, k) || !parseInt(text.substr(0, slash), 1, k, i))
        return false;
    // The results are handed over only when both halves are good, so after a failure the caller's
    // count is still 0, which means no chunk or stripe.
    index = i;
    count = k;
    return true;
}

const char* commandName(Command command)
{
    // There is no default case, which leaves the compiler able to warn when a new Command is not
    // named here. The names must match those parseArguments compares args[0] with; the two lists
    // are separate.
    switch (command) {
    case Command::Frame: return "frame";
    case Command::Frames: return "frames";
    case Command::Sheet: return "sheet";
    case Command::Video: return "video";
    case Command::Flashes: return "flashes";
    case Command::Verify: return "verify";
    case Command::Join: return "join";
    }
    return "?";
}

// The numerator may reach maxFps * kMaxFpsDenominator, 240,000,000 for a limit of 240, which fits
// an int; a maxFps above 2147 would overflow that product. Thus 30000/1001 passes, as 30000 lies
// between 1001 and 240 * 1001 = 240240, while 1/2 is refused as less than one frame a second.
bool parseFrameRate(const std::string& text, int maxFps, FrameRate& out)
{
    const std::size_t slash = text.find('/');
    int num = 0;
    int den = 1;
    if (slash == std::string::npos) {
        if (!parseInt(text, 1, maxFps, num))
            return false;
    } else if (!parseInt(text.substr(0, slash), 1, maxFps * kMaxFpsDenominator, num) ||
               !parseInt(text.substr(slash + 1), 1, kMaxFpsDenominator, den)) {
        return false;
    }
    // Within 1 to maxFps frames a second, compared in integers.
    if (num < den || static_cast<long long>(num) > static_cast<long long>(maxFps) * den)
        return false;
    // Reducing gives equal rates one form, which operator== and the den == 1 tests rely on:
    // "120/2" becomes 60/1, prints as "60" and is accepted by flashes as a whole number. Both
    // numbers are at least 1 here, so the divisor is never 0.
    const int g = std::gcd(num, den);
    out = FrameRate(num / g, den / g);
    return true;
}

bool sizePreset(const std::string& name, int& width, int& height)
{
    struct Preset {
        const char* name;
        int width;
        int height;
    };
    // The sizes video sites take uploads at, by the names they use.
    static const Preset presets[] = {
        {"4k", 3840, 2160},
        {"1440p", 2560, 1440},
        {"1080p", 1920, 1080},
        {"720p", 1280, 720},
    };
    // The keys in the table must be written in lower case, or they would never match.
    const std::string key = lower(name);
    for (const Preset& p : presets)
        if (key == p.name) {
            width = p.width;
            height = p.height;
            return true;
        }
    return false;
}

int nearestAspectIndex(int width, int height)
{
    return options::nearestAspectIndex(width, height);
}

// Finds the command, hands verify and join to their own parsers, and for the rest gathers the
// options as text and then checks them in a fixed order, so the order on the command line does not
// matter. The first failure is the only one reported.
ParseResult parseArguments(const std::vector<std::string>& args)
{
    // Searches the whole line before anything is judged, so help is given even with a wrong
    // command or option, or where --help stands as another option's value.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            ParseResult r;
            r.kind = ParseResult::Kind::Help;
            return r;
        }
    // A second pass, so --help wins over --version whichever comes first.
    for (const std::string& a : args)
        if (a == "--version") {
            ParseResult r;
            r.kind = ParseResult::Kind::Version;
            return r;
        }
    // Must stand before args[0] is read, and after the two searches, which simply find nothing in
    // an empty list.
    if (args.empty())
        return fail("no command given");

    Options o;
    const std::string& name = args[0];
    if (name == "frame")
        o.command = Command::Frame;
    else if (name == "frames")
        o.command = Command::Frames;
    else if (name == "sheet")
        o.command = Command::Sheet;
    else if (name == "video")
        o.command = Command::Video;
    else if (name == "flashes")
        o.command = Command::Flashes;
    else if (name == "verify")
        return parseVerifyArguments(args);
    else if (name == "join")
        return parseJoinArguments(args);
    else
        return fail("unknown command " + terminal_text::quoteValue(name));

    Given given;
    // Carries the command into Given; without it, copying given.o back after the read would reset
    // the command to Frame.
    given.o = o;
    options::ReadRules<Given> rules;
    // The bit that the contexts masks of the table's rows are made of, so that the options of
    // other commands can be told apart.
    rules.context = bit(o.command);
    rules.contextName = commandName(o.command);
    if (std::string why = options::readOptions(pictureTable(), args, 1, given, rules); !why.empty())
        return fail(why);
    o = given.o;

    const bool stripe = o.command == Command::Frames && given.stripe;
    if (stripe && given.out)
        return fail("--stripe writes its frames to standard output: no --out");
    // value_or("") treats a missing --out and an empty one alike. Flashes and a stripe are left
    // out, since both can run without an output file.
    if (o.command != Command::Flashes && !stripe && given.out.value_or("").empty())
        return fail(std::string(commandName(o.command)) + " needs --out");
    if (o.command == Command::Flashes && given.out && given.out->empty())
        return fail("--out needs a file name");
    o.out = given.out.value_or("");
    // Must come before --aspect and --supersample, which both use the final width and height.
    // Without --size the defaults 1280x720 stand.
    if (given.size && !parseSize(*given.size, o.width, o.height))
        return fail("--size wants WIDTHxHEIGHT, each " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) +
                    " pixels, or 4k, 1440p, 1080p, 720p, not " + terminal_text::quoteValue(*given.size));
    if (given.aspect) {
        o.aspectIndex = options::parseAspect(*given.aspect);
        if (o.aspectIndex < 0)
            return fail("--aspect wants 4:3, 16:10 or 16:9, not " + terminal_text::quoteValue(*given.aspect));
    } else {
        // The default size, 1280x720, gives index 2 (16:9); 1920x1200 would give 1 (16:10).
        o.aspectIndex = nearestAspectIndex(o.width, o.height);
    }
    if (given.data) {
        o.dataPath = *given.data;
        if (o.dataPath.empty())
            return fail("--data needs a path");
    }
    if (given.supersample) {
        const std::string& n = *given.supersample;
        // One character between '1' and '4'. Both this test and the subtraction below work only
        // while the largest factor is a single digit, and the message lists the factors as text.
        if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kMaxSupersampleFactor)
            return fail("--supersample wants 1, 2, 3 or 4 (samples a side of each pixel), not " +
                        terminal_text::quoteValue(n));
        o.supersample = n[0] - '0';
        if (std::max(o.width, o.height) * o.supersample > kMaxSupersampledSide)
            return fail("--size times --supersample must stay within " + std::to_string(kMaxSupersampledSide) +
                        " pixels a side");
    }
    if (given.fps && !parseFrameRate(*given.fps, kMaxFps, o.rate))
        return fail("--fps wants a whole number or a ratio such as 30000/1001, from 1 to " + std::to_string(kMaxFps) +
                    " frames a second, not " + terminal_text::quoteValue(*given.fps));
    // Derived after --fps is settled so that the two agree: 30000/1001 gives (30000 + 500) / 1001
    // = 30. Exact frame times need o.rate, not this.
    o.fps = o.rate.rounded();
    if (given.jobs && !parseInt(*given.jobs, 1, kMaxJobs, o.jobs))
        return fail("--jobs wants a number of processes from 1 to " + std::to_string(kMaxJobs) + ", not " +
                    terminal_text::quoteValue(*given.jobs));
    if (given.chunk && !parseChunk(*given.chunk, o.chunkIndex, o.chunkCount))
        return fail("--chunk wants I/K, the I-th of K parts (1 <= I <= K <= " + std::to_string(kMaxJobs) + "), not " +
                    terminal_text::quoteValue(*given.chunk));
    // A count above 0 is what marks a chunk, so even "1/1" is one. --jobs 1 is the same as the
    // default and may stand beside --chunk.
    if (o.jobs > 1 && o.chunkCount > 0)
        return fail("--jobs and --chunk do not go together: run each chunk as its own capture");
    if (given.stripe && !parseChunk(*given.stripe, o.stripeIndex, o.stripeCount))
        return fail("--stripe wants I/K, every K-th frame from the I-th (1 <= I <= K <= " + std::to_string(kMaxJobs) +
                    "), not " + terminal_text::quoteValue(*given.stripe));
    if (o.stripeCount > 0 && (o.jobs > 1 || o.chunkCount > 0))
        return fail("--stripe goes with neither --jobs nor --chunk");
    // Tests the reduced rate, so it must follow parseFrameRate: 60/2 is accepted as 30, 30000/1001
    // is not.
    if (o.command == Command::Flashes && o.rate.den != 1)
        return fail("flashes counts whole frames a second: give --fps a whole number, not " + o.rate.text());

    const std::string out = lower(o.out);
    // The cases share their checks by falling through: frame checks --at and then joins sheet at
    // the .png test; video checks its file and size and then runs on through flashes into the
    // range checks of frames. Moving a case changes which checks a command gets.
    switch (o.command) {
    case Command::Frame:
        if (!given.at)
            return fail("frame needs --at SECONDS");
        // The end itself, 137.5, is still allowed; only later times are refused.
        if (!parseSeconds(*given.at, o.atSeconds) || o.atSeconds > kShowEndSeconds)
            return fail("--at wants a music time from 0 to 137.5 seconds, not " + terminal_text::quoteValue(*given.at));
        [[fallthrough]];
    case Command::Sheet:
        if (!endsWith(out, ".png"))
            return fail("--out must name a .png file");
        break;
    case Command::Video:
        if (endsWith(out, ".mp4"))
            o.container = Container::Mp4;
        else if (endsWith(out, ".mkv"))
            o.container = Container::Mkv;
        else if (endsWith(out, ".webm"))
            o.container = Container::Webm;
        else
            return fail("--out must name a .mp4, .mkv or .webm file");
        if (o.lossless && o.container != Container::Mkv)
            return fail("--lossless writes FFV1 and FLAC, which need a .mkv file");
        // The named presets are all even, so this concerns sizes typed as WxH, such as 1281x720.
        if (o.width % 2 != 0 || o.height % 2 != 0)
            return fail("a video needs an even width and height (the encoders store colour per 2x2 pixels)");
        [[fallthrough]];
    case Command::Flashes:
        // Video falls through to this point too; without the test on the command its .mp4 name
        // would be refused for not ending in .json.
        if (o.command == Command::Flashes)
            if (const std::string why = flashesOutError(o.out); !why.empty())
                return fail(why);
        [[fallthrough]];
    case Command::Frames:
        // Reads --from before --to is looked at, because the next check compares against
        // o.fromSeconds.
        if (given.from && (!parseSeconds(*given.from, o.fromSeconds) || o.fromSeconds > kShowEndSeconds))
            return fail("--from wants a music time from 0 to 137.5 seconds, not " +
                        terminal_text::quoteValue(*given.from));
        if (given.to) {
            double to = 0.0;
            if (!parseSeconds(*given.to, to))
                return fail("--to wants a music time in seconds, not " + terminal_text::quoteValue(*given.to));
            // Without --from the start is 0, so "--to 0" is refused as an empty range. No upper
            // limit is applied to --to here.
            if (to <= o.fromSeconds)
                return fail("--to must be later than --from");
            // Set only when --to was given; left empty, it stands for the end of the show.
            o.toSeconds = to;
        }
        break;
    case Command::Verify:      // parsed by parseVerifyArguments
    case Command::Join: break; // parsed by parseJoinArguments
    }

    ParseResult r;
    r.kind = ParseResult::Kind::Run;
    r.options = o;
    return r;
}

std::vector<options::OptionDoc> optionDocs()
{
    // Takes the documentation from the same rows that parse the options, so the usage lists and
    // the parser cannot drift apart.
    return options::docsOf(pictureTable());
}

std::vector<options::OptionDoc> verifyOptionDocs()
{
    return options::docsOf(verifyTable());
}

std::string usageText()
{
    // Only the two option lists are generated. The summary of commands above them is typed by
    // hand, so a new command, or a new option of join, has to be written in there.
    return "usage: m3917-capture COMMAND [OPTIONS]\n"
           "\n"
           "Renders the M3917 show offline, frame by frame at exact music times.\n"
           "\n"
           "commands:\n"
           "  frame  --at SECONDS --out FILE.png    one frame\n"
           "  sheet  --out FILE.png                 every scene state the show reaches, labelled\n"
           "  video  --out FILE.mp4|.mkv|.webm      frames and the song, through ffmpeg\n"
           "         [--from SECONDS] [--to SECONDS] [--lossless]\n"
           "         [--jobs K]                     drawn by K processes side by side\n"
           "  frames --out DIRECTORY                the frames of a range as PNG files\n"
           "         [--from SECONDS] [--to SECONDS] [--replace]\n"
           "         [--jobs K]                     drawn by K processes side by side\n"
           "         [--chunk I/K]                  only the I-th of K equal parts of the\n"
           "                                        range, for joining later\n"
           "  join   PART... --out FILE.mp4|.mkv|.webm [--lossless]\n"
           "                                        checks that the frames --chunk parts\n"
           "                                        line up, then encodes them once with\n"
           "                                        the song\n"
           "  flashes [--out REPORT.json]           checks a range for flashes (WCAG 2.3.1)\n"
           "         [--from SECONDS] [--to SECONDS]\n"
           "                                        and prints the worst one-second windows;\n"
           "                                        --out writes them to REPORT.json and to\n"
           "                                        REPORT.csv beside it\n"
           "  verify NAME.manifest.json             draws K frames of a capture again, picked\n"
           "         [--frames K] [--seed N]        at random (default 5), and compares them\n"
           "                                        with the manifest's SHA-256 digests\n"
           "\n"
           "options:\n" +
           options::usageList(optionDocs()) +
           "\n"
           "options of verify:\n" +
           options::usageList(verifyOptionDocs()) +
           "\n"
           "Every frame, frames and video run writes a manifest: NAME.manifest.json beside\n"
           "NAME.png/.mp4/.mkv/.webm, DIRECTORY/manifest.json for frames.\n"
           "\n"
           "The show ends 137.5 s in; --to defaults to there. Exit status: 0 done,\n"
           "1 failed (for flashes: also when a rule fails; for verify: a frame or the\n"
           "program, data or driver differs), 2 bad arguments (verify: or an unreadable\n"
           "manifest).\n";
}

} // namespace capture
