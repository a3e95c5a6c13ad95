// option_values.h: the values the programs' command lines and the settings
// file share: whole numbers in a range, sizes written WIDTHxHEIGHT and the
// three aspect ratios by name, and the ratio nearest a size.
//
// Pure: no files, no I/O. Used by host/command_line, setup/ (the settings file
// and the dialog's default aspect) and capture/capture_options.
#pragma once

#include <string>

namespace options {

// Plain decimal digits only (no sign, no spaces), at most nine of them, from
// lo to hi. False leaves `out` alone.
bool parseWholeNumber(const std::string& text, int lo, int hi, int& out);

// "WIDTHxHEIGHT", each side a whole number from lo to hi.
bool parseSize(const std::string& text, int lo, int hi, int& width, int& height);

// The aspect ratios the show letterboxes to, by index: 0 "4:3", 1 "16:10",
// 2 "16:9". parseAspect answers -1 for any other text.
inline constexpr int kAspectCount = 3;
int parseAspect(const std::string& text);
const char* aspectName(int index); // null outside 0..2

// Of 4:3, 16:10 and 16:9, the index of the ratio nearest width / height
// (compared as logarithms, so 5:4 is nearer 4:3 than 16:10). 0 for a size
// without area.
int nearestAspectIndex(int width, int height);

} // namespace options
