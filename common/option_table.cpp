// The option table's reading and usage list: see option_table.h.
#include "common/option_table.h"

#include "common/terminal_text.h"

namespace options {

namespace {

// Where the help begins: two spaces, then room for "--refresh HZ" and more.
constexpr std::size_t kHelpColumn = 19;

} // namespace

void splitOption(const std::string& argument, std::string& name, std::string& value, bool& haveValue)
{
    // Only the first '=' splits, so "--a=b=c" gives the value "b=c". "--a=" gives an empty value
    // with haveValue true, which keeps readOptions from taking the next argument as the value.
    const std::size_t eq = argument.find('=');
    haveValue = eq != std::string::npos;
    name = haveValue ? argument.substr(0, eq) : argument;
    value = haveValue ? argument.substr(eq + 1) : std::string();
}

std::string unexpectedArgument(const std::string& argument)
{
    return "unexpected argument " + terminal_text::quoteValue(argument);
}

std::string unknownOption(const std::string& name, const std::string& tail)
{
    return "unknown option " + terminal_text::quoteValue(name) + tail;
}

std::string usageList(const std::vector<OptionDoc>& docs)
{
    const std::string indent(kHelpColumn, ' ');
    std::string out;
    for (const OptionDoc& d : docs) {
        std::string left = "  " + d.name;
        if (!d.argument.empty())
            left += " " + d.argument;
        std::vector<std::string> lines;
        // The test is <= so that an empty help still yields one empty line; lines.front() below
        // relies on there being at least one. A help ending in '\n' yields an empty last line for
        // the same reason.
        for (std::size_t start = 0; start <= d.help.size();) {
            const std::size_t end = d.help.find('\n', start);
            lines.push_back(d.help.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (!d.overrides.empty())
            lines.push_back("(overrides settings.ini's " + d.overrides + ")");
        // "  --refresh HZ" is 14 characters and gets 5 spaces of padding. At exactly 19 no space
        // would be left before the help, so that case takes the next line too.
        if (left.size() < kHelpColumn) {
            out += left + std::string(kHelpColumn - left.size(), ' ') + lines.front() + "\n";
        } else {
            out += left + "\n" + indent + lines.front() + "\n";
        }
        for (std::size_t i = 1; i < lines.size(); ++i)
            out += indent + lines[i] + "\n";
    }
    return out;
}

} // namespace options
