// terminal_text.h: text from outside the program (archive member names, file
// names, option values, the driver's info logs) made safe to print on a
// terminal or into the log. A control character written raw can retitle the
// terminal, move the cursor or overwrite earlier lines; here it is shown as
// \xNN instead.
//
// Pure: no I/O. Used by the engine's log (every message), the capture tool's
// console and the programs' messages about bad option values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace terminal_text {

// What is kept as it is: printable ASCII, well-formed UTF-8 other than the C1
// controls (U+0080..U+009F), and newline and tab when `keepLineBreaks`.
// Every other byte (the C0 controls, carriage return and escape among them,
// DEL, the bytes of a C1 control, bytes that are not UTF-8) becomes \xNN.
std::string escapeControls(std::string_view text, bool keepLineBreaks);

// The same test without allocating, for when memory has run out: every byte
// escapeControls would escape is replaced by '?', in place.
void blankControls(char* text, bool keepLineBreaks);

// A value for a message, inside double quotes: escaped (line breaks too) and,
// when longer than `limit` characters, cut at a character's boundary with
// "..." after it, so a huge argument cannot fill the terminal.
inline constexpr std::size_t kQuoteLimit = 80;
std::string quoteValue(std::string_view value, std::size_t limit = kQuoteLimit);

// A file's path in a message is cut only past the longest path the system
// opens (PATH_MAX), so that every file a message names is named whole, while
// a huge argument still cannot fill the terminal.
inline constexpr std::size_t kPathQuoteLimit = 4096;
inline std::string quotePath(std::string_view path)
{
    return quoteValue(path, kPathQuoteLimit);
}

// As quoteValue without the quotes, for a path a line names bare.
std::string cutValue(std::string_view value, std::size_t limit);
inline std::string shortPath(std::string_view path)
{
    return cutValue(path, kPathQuoteLimit);
}

} // namespace terminal_text
