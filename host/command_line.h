// command_line.h: the command line of m3917, parsed into one plain record,
// and its usage text, both from one table of its options (optionDocs; the
// rows are in command_line.cpp).
//
// Pure: no files, no display. main.cpp parses once at start; a failed parse
// is answered with the reason and the usage on standard error and exit status
// 2. Whether the display has the size and rate asked for is checked later,
// against its mode list (setup/setup_choices.h). Tests feed it tables of
// argument lists.
#pragma once

#include "common/option_table.h"
#include "setup/setup_choices.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

struct CommandLine {
    SetupChoices choices;               // what the options choose; the rest is left to the dialog
    std::string dataPath;               // --data; empty: the usual places
    bool play = false;                  // --play: no dialog
    bool author = false;                // --author: the transport keys (host/show_frame.h)
    std::optional<double> startSeconds; // --start: music time the show starts at
    bool compo = false;                 // --compo: no dialog, fullscreen at the desktop's mode, Esc ends at once
    bool loop = false;                  // --loop: the show again and again until Esc or a signal
    bool debug = false;                 // --debug: GL errors looked for after every frame and logged
};

struct CommandLineResult {
    enum class Kind { Run, Help, Version, Error } kind = Kind::Error;
    CommandLine commandLine;
    std::string error; // for Kind::Error: one line, no trailing newline
};

// `args` are the arguments after the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

// The options as the usage lists them, in its order; the tests hold the
// manual page and the README to these.
std::vector<options::OptionDoc> optionDocs();

} // namespace host
