// The command line: see capture_options.h.
#include "tools/capture_options.h"

#include "common/option_values.h"
#include "common/terminal_text.h"
#include "host/show_frame.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>

namespace capture {

namespace {

// The divisor is 1000.0 so that the fraction of a second is kept. The error messages and usageText
// spell the value out as 137.5 and have to follow any change of kShowEndMs.
constexpr double kShowEndSeconds = kShowEndMs / 1000.0;
constexpr int kMaxFps = 240;
// Small enough for tests, large enough that the half-size target and the
// grain textures keep whole pixels; the top is what llvmpipe's textures hold.
constexpr int kMinSide = 32;
constexpr int kMaxSide = 8192;
// --supersample: up to 4 x 4 samples a pixel, and the enlarged frame within
// the largest texture side drivers commonly offer.
constexpr int kMaxSupersampleFactor = 4;
constexpr int kMaxSupersampledSide = 16384;

// tolower is undefined for negative values other than EOF, so each character passes through
// unsigned char; bytes above 127 in a file name would otherwise be negative where char is signed.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    // Without the size test the unsigned subtraction would wrap round for a short name such as
    // "a".
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A plain decimal number of seconds: no sign, no "inf"/"nan", no hex.
bool parseSeconds(const std::string& text, double& out)
{
    // This set has no "x", "i" or "n", which shuts out the hex, "inf" and "nan" forms that strtod
    // accepts. The signs are in it for exponents, as in "1e-3".
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    // A leading sign or space stops here, so "-1" and "+1" fail while ".5" passes.
    if (!std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '.')
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must have been used up: "1.2.3" stops at the second point and "." converts
    // nothing. "1e400" overflows to infinity and fails the isfinite test. out is left untouched on
    // failure.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0.0)
        return false;
    out = value;
    return true;
}

// lo and hi are the range handed to the shared parser. It is used for --frames and for both halves
// of a frame rate.
bool parseInt(const std::string& text, int lo, int hi, int& out)
{
    return options::parseWholeNumber(text, lo, hi, out);
}

// The largest denominator a ratio may have: NTSC's 1001 and room beyond.
constexpr int kMaxFpsDenominator = 1000000;

bool parseSize(const std::string& text, int& w, int& h)
{
    // Presets are tried first. Anything that is not a preset name goes to the WIDTHxHEIGHT parser
    // with the side limits of this program.
    return sizePreset(text, w, h) || options::parseSize(text, kMinSide, kMaxSide, w, h);
}

// Which options each command takes besides the common ones.
bool commandTakes(Command command, const std::string& option)
{
    // Flags without a value, --lossless and --replace among them, are dealt with in parseArguments
    // before this is asked. An option added here must also join the list there that words the
    // "does not apply" message.
    switch (command) {
    case Command::Frame: return option == "--at" || option == "--fps";
    case Command::Frames:
    case Command::Video:
    case Command::Flashes: return option == "--from" || option == "--to" || option == "--fps";
    case Command::Sheet: return option == "--fps";
    case Command::Verify: return false;
    }
    return false;
}

// Every refusal in both parsers is returned through here, so an Error result carries default
// options and a message.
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
    // An empty name means that no report was asked for. The ending is compared in lower case, so
    // "R.JSON" passes.
    if (!out.empty() && !endsWith(lower(out), ".json"))
        return "--out must name a .json file (the CSV is written beside it)";
    return {};
}

// verify MANIFEST [--frames K] [--seed N] [--data PATH]: the capture's own
// options come from the manifest, so only these are taken.
ParseResult parseVerifyArguments(const std::vector<std::string>& args)
{
    Options o;
    o.command = Command::Verify;
    // Starts at 1 because args[0] is the word verify itself. Options and the manifest may come in
    // either order.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool haveValue = false;
        // Whatever does not begin with "--" is the manifest, and a second such argument is
        // refused.
        if (option.rfind("--", 0) != 0) {
            if (!o.manifestPath.empty())
                return fail("unexpected argument " + terminal_text::quoteValue(option));
            o.manifestPath = option;
            continue;
        }
        // Only the first "=" splits, so "--data=a=b" gives the path "a=b".
        if (const std::size_t eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            haveValue = true;
        }
        if (option != "--frames" && option != "--seed" && option != "--data") {
            // --debug is the one flag here. Written as "--debug=1" it falls through to the unknown
            // option error.
            if (option == "--debug" && !haveValue) {
                o.debug = true;
                continue;
            }
            return fail("unknown option " + terminal_text::quoteValue(option) + " for verify");
        }
        if (!haveValue) {
            if (i + 1 >= args.size())
                return fail(option + " needs a value");
            // The next argument is taken as the value even if it starts with "--"; the extra
            // increment keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (option == "--frames") {
            if (!parseInt(value, 1, 100000, o.verifyFrames))
                return fail("--frames wants a number of frames from 1 to 100000, not " +
                            terminal_text::quoteValue(value));
        } else if (option == "--seed") {
            char* end = nullptr;
            errno = 0;
            const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
            // strtoull would skip spaces and accept a sign, turning "-1" into a huge number, so
            // the first character has to be a digit. errno catches a number beyond 64 bits, which
            // is why it is cleared before the call.
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end != '\0' || errno != 0)
                return fail("--seed wants a whole number, not " + terminal_text::quoteValue(value));
            o.seed = seed;
        } else {
            if (value.empty())
                return fail("--data needs a path");
            o.dataPath = value;
        }
    }
    // Tested after the loop, because the manifest may be the last argument.
    if (o.manifestPath.empty())
        return fail("verify needs the manifest to check (NAME.manifest.json)");
    ParseResult r;
    r.kind = ParseResult::Kind::Run;
    r.options = o;
    return r;
}

} // namespace

// These words must match the ones parseArguments compares with, since the error messages show them
// to the user. The "?" is reached only by a value outside the enumeration.
const char* commandName(Command command)
{
    switch (command) {
    case Command::Frame: return "frame";
    case Command::Frames: return "frames";
    case Command::Sheet: return "sheet";
    case Command::Video: return "video";
    case Command::Flashes: return "flashes";
    case Command::Verify: return "verify";
    }
    return "?";
}

// Takes "60" or "30000/1001" and stores an exact ratio, never a decimal. out is written only on
// success.
bool parseFrameRate(const std::string& text, int maxFps, FrameRate& out)
{
    const std::size_t slash = text.find('/');
    int num = 0;
    int den = 1;
    // A whole number keeps the denominator 1. In a ratio the numerator may reach maxFps times the
    // largest denominator; with 240 that is 240,000,000, which fits an int.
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
    // Lowest terms make equal rates identical: 60/2 becomes 30/1. For flashes this matters, as it
    // accepts a rate only when the denominator is 1. Both numbers are at least 1 here, so the
    // divisor is never 0.
    const int g = std::gcd(num, den);
    out = FrameRate(num / g, den / g);
    return true;
}

// The name is matched without regard to case, so "4K" works. Width and height stay untouched when
// no preset matches, which lets parseSize go on to try the other form.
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

// Works in two passes: the loop collects options and values and refuses those the command does not
// take, then the values are checked in a fixed order, since later checks use earlier results. The
// first problem found is the one returned.
ParseResult parseArguments(const std::vector<std::string>& args)
{
    // Help is looked for before anything else, so it is given even when the command is missing or
    // another argument is wrong.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            ParseResult r;
            r.kind = ParseResult::Kind::Help;
            return r;
        }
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
    else
        return fail("unknown command " + terminal_text::quoteValue(name));

    // Options with values, as given (the last one wins).
    std::map<std::string, std::string> values;
    bool haveAspect = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool haveValue = false;
        // A single dash is not enough: "-x" is refused here as an unexpected argument.
        if (option.rfind("--", 0) != 0)
            return fail("unexpected argument " + terminal_text::quoteValue(option));
        // Split at the first "=" only, so that a file name may contain another one:
        // "--out=a=b.png" names "a=b.png".
        if (const std::size_t eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            haveValue = true;
        }
        // Flags are finished with here, before the code that would take the next argument as their
        // value.
        if (option == "--low-res" || option == "--debug" || option == "--replace") {
            if (haveValue)
                return fail(option + " takes no value");
            if (option == "--replace" && o.command != Command::Frames)
                return fail(option + " does not apply to " + commandName(o.command));
            (option == "--low-res" ? o.lowRes : option == "--debug" ? o.debug : o.replaceFrames) = true;
            continue;
        }
        if (option == "--lossless") {
            if (haveValue)
                return fail(option + " takes no value");
            // Refused for other commands at once; the matching .mkv check has to wait until the
            // container is known.
            if (o.command != Command::Video)
                return fail(option + " does not apply to " + commandName(o.command));
            o.lossless = true;
            continue;
        }
        if (option == "--reduced-flashing") {
            if (haveValue)
                return fail(option + " takes no value");
            o.reducedFlashing = true;
            continue;
        }
        const bool common = option == "--out" || option == "--size" || option == "--aspect" || option == "--data" ||
                            option == "--supersample";
        if (!common && !commandTakes(o.command, option)) {
            // An option that exists but belongs to another command gets a clearer message than a
            // misspelt one.
            if (option == "--at" || option == "--from" || option == "--to" || option == "--fps")
                return fail(option + " does not apply to " + commandName(o.command));
            return fail("unknown option " + terminal_text::quoteValue(option));
        }
        if (!haveValue) {
            if (i + 1 >= args.size())
                return fail(option + " needs a value");
            // Taken as it stands, even if it looks like an option; the increment steps over it.
            value = args[++i];
        }
        values[option] = value;
    }

    // Uses count because operator[] on a map adds an empty entry for a missing key, after which
    // the option would seem to have been given.
    auto has = [&](const char* option) { return values.count(option) != 0; };
    if (o.command != Command::Flashes && (!has("--out") || values["--out"].empty()))
        return fail(std::string(commandName(o.command)) + " needs --out");
    // Has to come before o.out is read below, because that read adds an empty "--out" entry when
    // there was none.
    if (o.command == Command::Flashes && has("--out") && values["--out"].empty())
        return fail("--out needs a file name");
    o.out = values["--out"];
    if (has("--size") && !parseSize(values["--size"], o.width, o.height))
        return fail("--size wants WIDTHxHEIGHT, each " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) +
                    " pixels, or 4k, 1440p, 1080p, 720p, not " + terminal_text::quoteValue(values["--size"]));
    if (has("--aspect")) {
        const std::string& a = values["--aspect"];
        o.aspectIndex = options::parseAspect(a);
        if (o.aspectIndex < 0)
            return fail("--aspect wants 4:3, 16:10 or 16:9, not " + terminal_text::quoteValue(a));
        haveAspect = true;
    }
    // Follows --size, so that the default aspect is taken from the size actually chosen.
    if (!haveAspect)
        o.aspectIndex = nearestAspectIndex(o.width, o.height);
    if (has("--data")) {
        o.dataPath = values["--data"];
        if (o.dataPath.empty())
            return fail("--data needs a path");
    }
    if (has("--supersample")) {
        const std::string& n = values["--supersample"];
        // Exactly one character is allowed, so "04" and "2.0" are refused.
        if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kMaxSupersampleFactor)
            return fail("--supersample wants 1, 2, 3 or 4 (samples a side of each pixel), not " +
                        terminal_text::quoteValue(n));
        o.supersample = n[0] - '0';
        // 3840x2160 at 4 makes 15360 and passes; 8192 at 2 makes exactly 16384 and passes; 8192 at
        // 3 makes 24576 and is refused.
        if (std::max(o.width, o.height) * o.supersample > kMaxSupersampledSide)
            return fail("--size times --supersample must stay within " + std::to_string(kMaxSupersampledSide) +
                        " pixels a side");
    }
    if (has("--fps") && !parseFrameRate(values["--fps"], kMaxFps, o.rate))
        return fail("--fps wants a whole number or a ratio such as 30000/1001, from 1 to " + std::to_string(kMaxFps) +
                    " frames a second, not " + terminal_text::quoteValue(values["--fps"]));
    // The rounded whole number is kept beside the exact ratio, and both are set from the same rate
    // here, whether or not --fps was given.
    o.fps = o.rate.rounded();
    if (o.command == Command::Flashes && o.rate.den != 1)
        return fail("flashes counts whole frames a second: give --fps a whole number, not " + o.rate.text());

    // Only for comparing endings; o.out keeps the case the user typed.
    const std::string out = lower(o.out);
    switch (o.command) {
    case Command::Frame:
        if (!has("--at"))
            return fail("frame needs --at SECONDS");
        if (!parseSeconds(values["--at"], o.atSeconds) || o.atSeconds > kShowEndSeconds)
            return fail("--at wants a music time from 0 to 137.5 seconds, not " +
                        terminal_text::quoteValue(values["--at"]));
        // A frame needs the .png ending just as the sheet does, so it shares that check.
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
        // Stands after the container has been set from the ending.
        if (o.lossless && o.container != Container::Mkv)
            return fail("--lossless writes FFV1 and FLAC, which need a .mkv file");
        if (o.width % 2 != 0 || o.height % 2 != 0)
            return fail("a video needs an even width and height (the encoders store colour per 2x2 pixels)");
        // From here a video shares the range checks with flashes and frames. The test inside the
        // next case keeps the .json rule away from videos.
        [[fallthrough]];
    case Command::Flashes:
        if (o.command == Command::Flashes)
            if (const std::string why = flashesOutError(o.out); !why.empty())
                return fail(why);
        [[fallthrough]];
    case Command::Frames:
        // A start exactly at the end of the show is accepted; only a later one is refused.
        if (has("--from") && (!parseSeconds(values["--from"], o.fromSeconds) || o.fromSeconds > kShowEndSeconds))
            return fail("--from wants a music time from 0 to 137.5 seconds, not " +
                        terminal_text::quoteValue(values["--from"]));
        if (has("--to")) {
            double to = 0.0;
            if (!parseSeconds(values["--to"], to))
                return fail("--to wants a music time in seconds, not " + terminal_text::quoteValue(values["--to"]));
            // Needs --from parsed already. Equal times would make an empty range and are refused.
            // Without --to, toSeconds keeps its default.
            if (to <= o.fromSeconds)
                return fail("--to must be later than --from");
            o.toSeconds = to;
        }
        break;
    case Command::Verify: break; // parsed by parseVerifyArguments
    }

    ParseResult r;
    r.kind = ParseResult::Kind::Run;
    r.options = o;
    return r;
}

// The limits, defaults and presets in this text are typed by hand, so a change to
// kMaxSupersampleFactor, the preset table or the end of the show has to be repeated here.
std::string usageText()
{
    return "usage: m3917-capture COMMAND [OPTIONS]\n"
           "\n"
           "Renders the M3917 show offline, frame by frame at exact music times.\n"
           "\n"
           "commands:\n"
           "  frame  --at SECONDS --out FILE.png    one frame\n"
           "  sheet  --out FILE.png                 every scene state the show reaches, labelled\n"
           "  video  --out FILE.mp4|.mkv|.webm      frames and the song, through ffmpeg\n"
           "         [--from SECONDS] [--to SECONDS] [--lossless]\n"
           "  frames --out DIRECTORY                the frames of a range as PNG files\n"
           "         [--from SECONDS] [--to SECONDS] [--replace]\n"
           "  flashes [--out REPORT.json]           checks a range for flashes (WCAG 2.3.1)\n"
           "         [--from SECONDS] [--to SECONDS]\n"
           "                                        and prints the worst one-second windows;\n"
           "                                        --out writes them to REPORT.json and to\n"
           "                                        REPORT.csv beside it\n"
           "  verify NAME.manifest.json             draws K frames of a capture again, picked\n"
           "         [--frames K] [--seed N]        at random (default 5), and compares them\n"
           "                                        with the manifest's SHA-256 digests\n"
           "\n"
           "options:\n"
           "  --fps N|N/D      frame rate the show is stepped at (default 60; frame, sheet,\n"
           "                   video, frames, flashes), a ratio such as 30000/1001 or\n"
           "                   60000/1001 exact (flashes: whole numbers only)\n"
           "  --size WxH       picture size in pixels (default 1280x720), or a preset:\n"
           "                   4k (3840x2160), 1440p (2560x1440), 1080p, 720p\n"
           "  --low-res        render the scenes at half size, as the setup dialog's option\n"
           "  --supersample N  draw every frame at N times the size (2, 3 or 4) and reduce it\n"
           "                   in linear light: anti-aliased, and N x N times the work\n"
           "  --reduced-flashing\n"
           "                   the reduced-flashing show, as the setup dialog's option\n"
           "  --aspect R       4:3, 16:10 or 16:9 (default: the one nearest the size)\n"
           "  --data PATH      the show's data: a .pak archive or a directory\n"
           "                   (default: data.pak beside the program, then in the working\n"
           "                   directory, then in ../share/m3917/ beside the program)\n"
           "  --debug          check for OpenGL errors after every frame and tell the\n"
           "                   memory held every 5 s of show time (frames, video)\n"
           "  --lossless       video: FFV1 in RGB with the song as FLAC, every frame's\n"
           "                   pixels kept exactly (.mkv only)\n"
           "  --replace        frames: remove the frame files an earlier run left in the\n"
           "                   directory (without it, such a directory is refused)\n"
           "  --help           this text\n"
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
