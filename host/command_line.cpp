// The command line: see command_line.h.
#include "host/command_line.h"

#include "common/option_values.h"
#include "common/option_table.h"
#include "common/terminal_text.h"
#include "demo/cue_tables.h"

#include <cmath>
#include <cstdlib>

namespace host {

namespace {

// The mode list keeps nothing narrower than VGA; the top is far above any
// display's.
constexpr int kMinSide = 1;
constexpr int kMaxSide = 16384;
// Bounds both the check and the error text of --refresh, so the two cannot drift apart.
constexpr int kMaxRefresh = 1000;

// --start: plain decimal seconds within the show (no sign, "inf" or hex).
bool parseStartSeconds(const std::string& text, double& out)
{
    // strtod alone would also take leading spaces, a sign, an exponent, hex, "inf" and "nan".
    // Letting only digits and points through first rules them all out.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos || text == ".")
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end pointer catches a second point: "1.2.3" is read as 1.2 and stops short of the text's
    // end. A digit string too long for a double comes back as infinity and is refused too. The
    // limit is compared in milliseconds, so 12.5 is tested as 12500, and a start exactly at the
    // end of the show is still taken.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value * 1000.0 > demo::kShowEndMs)
        return false;
    // Written only on success; a refused text leaves the caller's value alone.
    out = value;
    return true;
}

using Row = options::Option<CommandLine>;

// A switch that sets one of the dialog's yes/no choices to `Value`.
template <std::optional<bool> SetupChoices::*Field, bool Value>
std::string choose(CommandLine& c, const std::string&)
{
    // The field is an optional, so a stored false is an answer and not the same as no answer:
    // --windowed puts false into fullscreen, while a run without either option leaves it empty for
    // the dialog's remembered value.
    c.choices.*Field = Value;
    return {};
}

// Like the other setters here, it returns the error text, or an empty string once the value is
// accepted, and touches the record only after the value has passed. A new setter should keep to
// both.
std::string setSize(CommandLine& c, const std::string& value)
{
    int w = 0;
    int h = 0;
    if (!options::parseSize(value, kMinSide, kMaxSide, w, h))
        return "--size wants WIDTHxHEIGHT in pixels, such as 1920x1080, not " + terminal_text::quoteValue(value);
    // Width and height are stored together, so the record never holds one from this option without
    // the other.
    c.choices.width = w;
    c.choices.height = h;
    return {};
}

std::string setRefresh(CommandLine& c, const std::string& value)
{
    // Parsed into a local first, so that a refused rate never reaches the choices.
    int hz = 0;
    if (!options::parseWholeNumber(value, 1, kMaxRefresh, hz))
        return "--refresh wants a rate in Hz, a whole number from 1 to " + std::to_string(kMaxRefresh) + ", not " +
               terminal_text::quoteValue(value);
    c.choices.refreshRate = hz;
    return {};
}

std::string setAspect(CommandLine& c, const std::string& value)
{
    // Only the index of the ratio is kept, not its text; a negative index means the text is none
    // of the known ratios.
    const int index = options::parseAspect(value);
    if (index < 0)
        return "--aspect wants 4:3, 16:10 or 16:9, not " + terminal_text::quoteValue(value);
    c.choices.aspectIndex = index;
    return {};
}

std::string setSupersample(CommandLine& c, const std::string& value)
{
    int n = 0;
    if (!options::parseWholeNumber(value, 1, 4, n))
        return "--supersample wants 1, 2, 3 or 4 (samples a side of each pixel), not " +
               terminal_text::quoteValue(value);
    // 1 is accepted although the help speaks of 2 to 4: it is how a remembered supersample is
    // undone for one run. With 3, each pixel is made of 3 x 3 = 9 samples.
    c.choices.supersample = n;
    return {};
}

std::string setData(CommandLine& c, const std::string& value)
{
    // An empty dataPath means that the usual places are searched, so an empty value has to be
    // refused here, or it would pass for the option not being given. Whether the path exists is
    // not checked at this point.
    if (value.empty())
        return "--data needs a path";
    c.dataPath = value;
    return {};
}

std::string setStart(CommandLine& c, const std::string& value)
{
    double seconds = 0.0;
    // The error text builds the limit from whole seconds and one digit of tenths, cut off and not
    // rounded. An end of 215480 ms, for example, would print as 215.4, so the limit named is never
    // beyond the one parseStartSeconds applies.
    if (!parseStartSeconds(value, seconds))
        return "--start wants seconds into the show, from 0 to " + std::to_string(demo::kShowEndMs / 1000) + "." +
               std::to_string(demo::kShowEndMs % 1000 / 100) + ", not " + terminal_text::quoteValue(value);
    // An optional as well: --start 0 is recorded as a start at 0, apart from no --start at all.
    c.startSeconds = seconds;
    return {};
}

// The options, in the usage's order. Fullscreen, low-res and on-top have an
// option for either answer, so that what settings.ini remembers of them can
// be undone for a run; reduced flashing, a safety choice, is turned off in
// the dialog only. `overrides` names the remembered value each option goes
// over. Two options for the same choice: the later one wins.
const std::vector<Row>& optionTable()
{
    // Built at the first call and kept for the life of the program. Parsing and the usage text
    // both read these rows, so an option added here appears in both, and the order of the rows is
    // the order of the usage. The rows for --version and --help have no setter, because
    // parseCommandLine answers them before the table is used for parsing.
    static const std::vector<Row> rows = {
        {.name = "--play",
         .help = "start the show at once, without the setup dialog",
         .set =
             [](CommandLine& c, const std::string&) {
                 // The empty string means success, as in the named setters. It is spelled out
                 // because a lambda without a declared return type cannot deduce one from empty
                 // braces.
                 c.play = true;
                 return std::string();
             }},
        {.name = "--compo",
         .help = "for a party's compo: no dialog, fullscreen at the desktop's\n"
                 "own mode (no mode switch), the aspect nearest it; Esc,\n"
                 "Alt-F4 or closing the window end at once, without the fade",
         .set =
             [](CommandLine& c, const std::string&) {
                 // Only the flag is recorded. The fullscreen, size and aspect choices stay as the
                 // other options leave them, so whoever reads the record has to look at compo as
                 // well.
                 c.compo = true;
                 return std::string();
             }},
        {.name = "--loop",
         .help = "play the show again and again until Esc or a signal",
         .set =
             [](CommandLine& c, const std::string&) {
                 c.loop = true;
                 return std::string();
             }},
        {.name = "--debug",
         .help = "look for OpenGL errors after every frame and log them",
         .set =
             [](CommandLine& c, const std::string&) {
                 c.debug = true;
                 return std::string();
             }},
        {.name = "--windowed",
         .help = "play in a window",
         .overrides = "fullscreen=true",
         .set = choose<&SetupChoices::fullscreen, false>},
        {.name = "--fullscreen",
         .help = "play fullscreen (the display switches to the size)",
         .overrides = "fullscreen=false",
         .set = choose<&SetupChoices::fullscreen, true>},
        {.name = "--size",
         .argument = "WxH",
         .help = "resolution, one of the display's modes, such as 1920x1080",
         .overrides = "size",
         .set = setSize},
        {.name = "--refresh",
         .argument = "HZ",
         .help = "refresh rate, one of that resolution's rates",
         .overrides = "refresh",
         .set = setRefresh},
        {.name = "--aspect",
         .argument = "R",
         .help = "4:3, 16:10 or 16:9 (default: the one nearest the size)",
         .overrides = "aspect",
         .set = setAspect},
        {.name = "--low-res",
         .help = "render the scenes at half size",
         .overrides = "low-res=false",
         .set = choose<&SetupChoices::lowRes, true>},
        {.name = "--full-res",
         .help = "render the scenes at full size",
         .overrides = "low-res=true",
         .set = choose<&SetupChoices::lowRes, false>},
        {.name = "--supersample",
         .argument = "N",
         .help = "draw each frame at N times the size (2 to 4) and reduce it:\n"
                 "smooth edges for N x N times the work",
         .overrides = "supersample",
         .set = setSupersample},
        {.name = "--reduced-flashing",
         .help = "reduce flashing: large areas of the picture brighten\n"
                 "slowly (the show has flashing lights)",
         .overrides = "reduced-flashing=false",
         .set = choose<&SetupChoices::reducedFlashing, true>},
        {.name = "--on-top",
         .help = "keep a windowed show above other windows",
         .overrides = "on-top=false",
         .set = choose<&SetupChoices::alwaysOnTop, true>},
        {.name = "--no-on-top",
         .help = "let other windows go over a windowed show",
         .overrides = "on-top=true",
         .set = choose<&SetupChoices::alwaysOnTop, false>},
        {.name = "--start", .argument = "SECONDS", .help = "start the show that far into the music", .set = setStart},
        {.name = "--author",
         .help = "the author's keys: Space pause, Tab state, arrows seek a\n"
                 "beat (Shift: a bar, Ctrl: a second), PageUp/PageDown the\n"
                 "scene states, Home the start, digits and Enter a state,\n"
                 "[ ] a loop of bars (Backspace clears), - = the speed\n"
                 "(muted when not 1x)",
         .set =
             [](CommandLine& c, const std::string&) {
                 c.author = true;
                 return std::string();
             }},
        {.name = "--data",
         .argument = "PATH",
         .help = "the show's data, a .pak archive or a directory (default:\n"
                 "data.pak beside the program, then in the working directory,\n"
                 "then in ../share/m3917/ beside the program); a directory's\n"
                 "scene programs, images and song are read again when saved",
         .set = setData},
        {.name = "--version", .help = "the version"},
        {.name = "--help", .help = "this text"},
    };
    return rows;
}

// For the answers that run nothing: the command line stays at its defaults and the error stays
// empty.
CommandLineResult answer(CommandLineResult::Kind kind)
{
    CommandLineResult r;
    r.kind = kind;
    return r;
}

} // namespace

// Help is looked for in a pass of its own before the version, so it wins when both are given,
// whatever their order. Both passes look at every argument, even one meant as another option's
// value: "--data --help" prints the help. The short form -h is known only here and is not a row of
// the table.
CommandLineResult parseCommandLine(const std::vector<std::string>& args)
{
    // --help and --version answer whatever else is there.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h")
            return answer(CommandLineResult::Kind::Help);
    for (const std::string& a : args)
        if (a == "--version")
            return answer(CommandLineResult::Kind::Version);

    CommandLineResult r;
    // The setters write straight into the result's record while the arguments are read, so a
    // failure can leave it partly filled.
    r.error = options::readOptions(optionTable(), args, 0, r.commandLine);
    r.kind = r.error.empty() ? CommandLineResult::Kind::Run : CommandLineResult::Kind::Error;
    // Drops what options before the bad one may have stored: in "--play --size big" the play flag
    // must not survive the error about the size.
    if (!r.error.empty())
        r.commandLine = {};
    return r;
}

std::vector<options::OptionDoc> optionDocs()
{
    return options::docsOf(optionTable());
}

std::string usageText()
{
    // Only the list of options comes from the table. The text around it, with the settings path
    // and the exit statuses, is written by hand and has to be kept in step with the program.
    return "usage: m3917 [OPTIONS]\n"
           "\n"
           "Plays the M3917 demo. The setup dialog opens with the last choices made in it\n"
           "(or these options over them); --play starts the show without it.\n"
           "\n"
           "options:\n" +
           options::usageList(optionDocs()) +
           "\n"
           "The choices are kept in $XDG_CONFIG_HOME/m3917/settings.ini (default\n"
           "~/.config/m3917/), as the last Play had them, options included. Exit\n"
           "status: 0 done, 1 failed (no data, no display), 2 bad options.\n";
}

} // namespace host
