// The manual pages and the README against the programs' option tables: every
// option of m3917, of m3917-capture and of its verify command has an entry in
// its manual page's OPTIONS and a place in the README's section for the
// program; an entry names no option the program lacks; and where an option
// goes over a choice settings.ini remembers, its entry and README line say
// which.
#include "host/command_line.h"
#include "capture/capture_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readSource(const std::string& relative)
{
    std::ifstream in(std::string(M3917_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Roff's hyphens and font changes as plain text: "\-\-low\-res" -> "--low-res".
std::string plain(const std::string& roff)
{
    std::string out;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] == '\\' && i + 1 < roff.size()) {
            if (roff[i + 1] == '-') {
                out += '-';
                ++i;
                continue;
            }
            if (roff[i + 1] == 'f' && i + 2 < roff.size()) {
                i += 2;
                continue;
            }
        }
        out += roff[i];
    }
    return out;
}

// The OPTIONS section's entries: the option each .TP heading names, and the
// plain text of the entry.
std::map<std::string, std::string> manOptions(const std::string& page)
{
    std::map<std::string, std::string> entries;
    const std::vector<std::string> lines = linesOf(page);
    bool inOptions = false;
    std::string current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
            current.clear();
            continue;
        }
        if (!inOptions)
            continue;
        if (line == ".PP") {
            current.clear();
        } else if (line == ".TP" && i + 1 < lines.size()) {
            const std::string heading = plain(lines[++i]);
            const std::size_t start = heading.find("--");
            const std::size_t end = heading.find_first_of(" \"", start);
            current = start == std::string::npos ? heading : heading.substr(start, end - start);
            entries[current] += heading + "\n";
        } else if (!current.empty()) {
            entries[current] += plain(line) + "\n";
        }
    }
    return entries;
}

// The README from the heading that starts with `from` up to the next "## ".
std::string readmeSection(const std::string& readme, const std::string& from)
{
    const std::size_t start = readme.find("\n" + from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Program {
    const char* name;
    const char* manPage;
    const char* readmeHeading;
    std::vector<options::OptionDoc> options;
};

std::vector<Program> programs()
{
    std::vector<options::OptionDoc> capture = capture::optionDocs();
    for (const options::OptionDoc& d : capture::verifyOptionDocs())
        capture.push_back(d);
    return {
        {"m3917", "packaging/m3917.6.in", "## Options of `m3917`", host::optionDocs()},
        {"m3917-capture", "packaging/m3917-capture.6.in", "## Capturing the show", capture},
    };
}

TEST(OptionDocs, EveryOptionHasAManualEntryThatSaysWhatItOverrides)
{
    for (const Program& p : programs()) {
        const std::map<std::string, std::string> entries = manOptions(readSource(p.manPage));
        ASSERT_FALSE(entries.empty()) << p.manPage << " has no OPTIONS entries";
        for (const options::OptionDoc& d : p.options) {
            const auto entry = entries.find(d.name);
            EXPECT_NE(entry, entries.end()) << p.manPage << " has no entry for " << d.name;
            if (entry == entries.end() || d.overrides.empty())
                continue;
            EXPECT_NE(entry->second.find("Overrides"), std::string::npos) << p.manPage << ": " << entry->second;
            EXPECT_NE(entry->second.find(d.overrides), std::string::npos)
                << p.manPage << ": " << d.name << " should name " << d.overrides << ":\n"
                << entry->second;
        }
    }
}

TEST(OptionDocs, EveryManualEntryIsAnOptionOfTheProgram)
{
    for (const Program& p : programs()) {
        for (const auto& [name, text] : manOptions(readSource(p.manPage))) {
            bool known = false;
            for (const options::OptionDoc& d : p.options)
                known = known || d.name == name;
            EXPECT_TRUE(known) << p.manPage << " describes " << name << ", which " << p.name << " does not take";
        }
    }
}

TEST(OptionDocs, EveryOptionIsInTheReadmeWithWhatItOverrides)
{
    const std::string readme = readSource("README.md");
    for (const Program& p : programs()) {
        const std::string section = readmeSection(readme, p.readmeHeading);
        ASSERT_FALSE(section.empty()) << "README.md has no section " << p.readmeHeading;
        for (const options::OptionDoc& d : p.options) {
            // Its row in the section's table of options, else wherever it is named.
            std::size_t at = section.find("| `" + d.name);
            if (at == std::string::npos)
                at = section.find("`" + d.name);
            EXPECT_NE(at, std::string::npos) << "README.md's " << p.readmeHeading << " does not name " << d.name;
            if (at == std::string::npos || d.overrides.empty())
                continue;
            const std::size_t lineStart = section.rfind('\n', at) + 1;
            const std::string line = section.substr(lineStart, section.find('\n', at) - lineStart);
            EXPECT_NE(line.find("`" + d.overrides), std::string::npos)
                << "README.md: " << d.name << " should name " << d.overrides << ": " << line;
        }
    }
}

} // namespace
