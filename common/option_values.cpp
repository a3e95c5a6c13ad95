// The shared option values: see option_values.h.
#include "common/option_values.h"

#include <cmath>
#include <cstdlib>

namespace options {

namespace {

// Both tables are read with the same index, so their entries must stay in the same order.
const char* const kAspectNames[kAspectCount] = {"4:3", "16:10", "16:9"};
const double kAspectRatios[kAspectCount] = {4.0 / 3.0, 16.0 / 10.0, 16.0 / 9.0};

} // namespace

bool parseWholeNumber(const std::string& text, int lo, int hi, int& out)
{
    // The digit check rejects signs and spaces that strtol would accept, and nine digits, at most
    // 999999999, cannot overflow a 32-bit int.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < lo || value > hi)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parseSize(const std::string& text, int lo, int hi, int& width, int& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    int w = 0;
    int h = 0;
    // Parsing into locals keeps width and height untouched if either side fails; in "1x2x3" the
    // second part is "2x3", which the digit check refuses.
    if (!parseWholeNumber(text.substr(0, x), lo, hi, w) || !parseWholeNumber(text.substr(x + 1), lo, hi, h))
        return false;
    width = w;
    height = h;
    return true;
}

int parseAspect(const std::string& text)
{
    for (int i = 0; i < kAspectCount; ++i)
        if (text == kAspectNames[i])
            return i;
    return -1;
}

const char* aspectName(int index)
{
    return index >= 0 && index < kAspectCount ? kAspectNames[index] : nullptr;
}

int nearestAspectIndex(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    int best = 0;
    // For 1500x1000 the log distances are about 0.118, 0.065 and 0.170, so index 1 wins; on a tie
    // the lower index stays.
    for (int i = 1; i < kAspectCount; ++i)
        if (std::fabs(std::log(ratio / kAspectRatios[i])) < std::fabs(std::log(ratio / kAspectRatios[best])))
            best = i;
    return best;
}

} // namespace options
