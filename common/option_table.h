// option_table.h: a program's options as one table, one row an option (its
// name, its argument, its help, the remembered choice it goes over, and the
// setter that stores it), and the code that reads a command line and writes
// the usage's option list from such a table.
//
// Pure: no files, no I/O. Each program keeps its own table and record:
// host/command_line (m3917) and tools/capture_options (m3917-capture and its
// verify command). The tests that hold the manual pages and the README to the
// tables read them through OptionDoc. Adding an option is adding a row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace options {

// A row as the usage, the manual page and the README describe it.
struct OptionDoc {
    std::string name;      // "--size"
    std::string argument;  // "WxH"; empty for a switch
    std::string help;      // one or more lines, '\n' between them
    std::string overrides; // the remembered choice it goes over ("low-res=true"); empty: none
};

// One option of a program whose command line is read into a `Record`.
template <class Record>
struct Option {
    const char* name;               // "--size"
    const char* argument = nullptr; // "WxH"; nullptr: a switch, which takes no value
    const char* help = "";          // '\n' between lines
    // The settings.ini choice this option goes over for the run, as the file
    // writes it: a key and its value ("low-res=true"), or a key alone for a
    // value option ("size"); nullptr: none.
    const char* overrides = nullptr;
    // Stores the value ("" for a switch) in the record; answers "" or why the
    // value is refused (one line). nullptr: answered before the command line
    // is read (--help, --version).
    std::string (*set)(Record& record, const std::string& value) = nullptr;
    // Which of the program's contexts (the capture tool's commands, one bit
    // each) take the option; all of them by default.
    unsigned contexts = ~0u;
};

// How a command line is read beyond its table.
template <class Record>
struct ReadRules {
    unsigned context = ~0u;  // the bit of the command being read
    std::string contextName; // "frame": the end of "--at does not apply to frame"
    std::string unknownTail; // after "unknown option \"--x\"", such as " for verify"
    // Takes an argument that is not an option ("" or why it is refused);
    // nullptr: every such argument is refused as unexpected.
    std::string (*positional)(Record& record, const std::string& argument) = nullptr;
};

// "--size=1x1" -> "--size", "1x1", true; "--play" -> "--play", "", false.
void splitOption(const std::string& argument, std::string& name, std::string& value, bool& haveValue);

std::string unexpectedArgument(const std::string& argument);
std::string unknownOption(const std::string& name, const std::string& tail);

// Reads args[first..] into `record` row by row: "--name VALUE" and
// "--name=VALUE" alike, a switch with no value. Stops at the first fault and
// answers it (one line); "" when every argument was taken.
template <class Record>
std::string readOptions(const std::vector<Option<Record>>& table, const std::vector<std::string>& args,
                        std::size_t first, Record& record, const ReadRules<Record>& rules = {})
{
    for (std::size_t i = first; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) {
            if (!rules.positional)
                return unexpectedArgument(args[i]);
            if (std::string why = rules.positional(record, args[i]); !why.empty())
                return why;
            continue;
        }
        std::string name;
        std::string value;
        bool haveValue = false;
        splitOption(args[i], name, value, haveValue);
        const Option<Record>* row = nullptr;
        for (const Option<Record>& r : table)
            if (name == r.name)
                row = &r;
        if (!row)
            return unknownOption(name, rules.unknownTail);
        const bool applies = (row->contexts & rules.context) != 0;
        if (!row->argument) {
            if (haveValue)
                return name + " takes no value";
            if (!applies)
                return name + " does not apply to " + rules.contextName;
        } else {
            if (!applies)
                return name + " does not apply to " + rules.contextName;
            if (!haveValue) {
                if (i + 1 >= args.size())
                    return name + " needs a value";
                value = args[++i];
            }
        }
        if (row->set)
            if (std::string why = row->set(record, value); !why.empty())
                return why;
    }
    return {};
}

template <class Record>
std::vector<OptionDoc> docsOf(const std::vector<Option<Record>>& table)
{
    std::vector<OptionDoc> docs;
    for (const Option<Record>& r : table)
        docs.push_back({r.name, r.argument ? r.argument : "", r.help, r.overrides ? r.overrides : ""});
    return docs;
}

// The usage's list: "  --name ARG" and the help beside it from column 20 (on
// the next line when the name is too long for that), then the choice it
// overrides, each line ending in '\n'.
std::string usageList(const std::vector<OptionDoc>& docs);

} // namespace options
