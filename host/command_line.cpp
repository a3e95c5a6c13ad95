// The command line: see command_line.h.
#include "host/command_line.h"

#include "common/option_values.h"
#include "common/terminal_text.h"

namespace host {

namespace {

// The mode list keeps nothing narrower than VGA; the top is far above any
// display's.
constexpr int kMinSide = 1;
constexpr int kMaxSide = 16384;
constexpr int kMaxRefresh = 1000;

CommandLineResult fail(std::string why)
{
    CommandLineResult r;
    r.kind = CommandLineResult::Kind::Error;
    r.error = std::move(why);
    return r;
}

} // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& args)
{
    // --help and --version answer whatever else is there.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            CommandLineResult r;
            r.kind = CommandLineResult::Kind::Help;
            return r;
        }
    }
    for (const std::string& a : args) {
        if (a == "--version") {
            CommandLineResult r;
            r.kind = CommandLineResult::Kind::Version;
            return r;
        }
    }

    CommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool haveValue = false;
        if (option.rfind("--", 0) != 0) {
            return fail("unexpected argument " + terminal_text::quoteValue(option));
        }
        if (const std::size_t eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
            haveValue = true;
        }

        // Switches. The later of --windowed and --fullscreen wins.
        bool* flag = nullptr;
        bool set = true;
        std::optional<bool>* choice = nullptr;
        if (option == "--play")
            flag = &c.play;
        else if (option == "--windowed") {
            choice = &c.choices.fullscreen;
            set = false;
        } else if (option == "--fullscreen")
            choice = &c.choices.fullscreen;
        else if (option == "--low-res")
            choice = &c.choices.lowRes;
        else if (option == "--reduced-flashing")
            choice = &c.choices.reducedFlashing;
        else if (option == "--on-top")
            choice = &c.choices.alwaysOnTop;
        if (flag || choice) {
            if (haveValue) {
                return fail(option + " takes no value");
            }
            if (flag)
                *flag = set;
            else
                *choice = set;
            continue;
        }

        if (option != "--size" && option != "--refresh" && option != "--aspect" && option != "--data" &&
            option != "--supersample") {
            return fail("unknown option " + terminal_text::quoteValue(option));
        }
        if (!haveValue) {
            if (i + 1 >= args.size()) {
                return fail(option + " needs a value");
            }
            value = args[++i];
        }
        if (option == "--size") {
            int w = 0;
            int h = 0;
            if (!options::parseSize(value, kMinSide, kMaxSide, w, h)) {
                return fail("--size wants WIDTHxHEIGHT in pixels, such as 1920x1080, not " +
                            terminal_text::quoteValue(value));
            }
            c.choices.width = w;
            c.choices.height = h;
        } else if (option == "--refresh") {
            int hz = 0;
            if (!options::parseWholeNumber(value, 1, kMaxRefresh, hz)) {
                return fail("--refresh wants a rate in Hz, a whole number from 1 to " + std::to_string(kMaxRefresh) +
                            ", not " + terminal_text::quoteValue(value));
            }
            c.choices.refreshRate = hz;
        } else if (option == "--supersample") {
            int n = 0;
            if (!options::parseWholeNumber(value, 1, 4, n)) {
                return fail("--supersample wants 1, 2, 3 or 4 (samples a side of each pixel), not " +
                            terminal_text::quoteValue(value));
            }
            c.choices.supersample = n;
        } else if (option == "--aspect") {
            const int index = options::parseAspect(value);
            if (index < 0) {
                return fail("--aspect wants 4:3, 16:10 or 16:9, not " + terminal_text::quoteValue(value));
            }
            c.choices.aspectIndex = index;
        } else {
            if (value.empty()) {
                return fail("--data needs a path");
            }
            c.dataPath = value;
        }
    }

    CommandLineResult r;
    r.kind = CommandLineResult::Kind::Run;
    r.commandLine = c;
    return r;
}

std::string usageText()
{
    return "usage: m3917 [OPTIONS]\n"
           "\n"
           "Plays the M3917 demo. The setup dialog opens with the last choices made in it\n"
           "(or these options over them); --play starts the show without it.\n"
           "\n"
           "options:\n"
           "  --play           start the show at once, without the setup dialog\n"
           "  --windowed       play in a window\n"
           "  --fullscreen     play fullscreen (the display switches to the size)\n"
           "  --size WxH       resolution, one of the display's modes, such as 1920x1080\n"
           "  --refresh HZ     refresh rate, one of that resolution's rates\n"
           "  --aspect R       4:3, 16:10 or 16:9 (default: the one nearest the size)\n"
           "  --low-res        render the scenes at half size\n"
           "  --supersample N  draw each frame at N times the size (2 to 4) and reduce it:\n"
           "                   smooth edges for N x N times the work\n"
           "  --reduced-flashing\n"
           "                   reduce flashing: large areas of the picture brighten\n"
           "                   slowly (the show has flashing lights)\n"
           "  --on-top         keep a windowed show above other windows\n"
           "  --data PATH      the show's data, a .pak archive or a directory (default:\n"
           "                   data.pak beside the program, then in the working directory,\n"
           "                   then in ../share/m3917/ beside the program)\n"
           "  --version        the version\n"
           "  --help           this text\n"
           "\n"
           "The choices are kept in $XDG_CONFIG_HOME/m3917/settings.ini (default\n"
           "~/.config/m3917/). Exit status: 0 done, 1 failed (no data, no display),\n"
           "2 bad options.\n";
}

} // namespace host
