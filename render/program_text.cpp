// program_text.cpp: see program_text.h.
#include "render/program_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace program_text {

namespace {

// The cast matters because isalpha is undefined for negative values, which a signed char holds for
// bytes above 127.
bool identifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool identifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The views point into the source text, which must outlive the map. An object-like macro has no
// parameters.
struct Macro {
    std::string_view body;
    std::vector<std::string_view> parameters;
};

// Sizes of what the macros expand to, worked out without expanding them:
// each body once (memoised), a name used inside its own expansion counted as
// itself (the preprocessor does not expand it again). Sizes saturate at
// `cap`, so a bomb costs no more than reading its text.
class ExpansionSizer {
public:
    ExpansionSizer(const std::unordered_map<std::string_view, Macro>& macros, double cap) : macros_(macros), cap_(cap)
    {}

    double sizeOf(std::string_view text, const std::vector<std::string_view>& parameters = {})
    {
        double size = 0.0;
        // Stops as soon as the cap is reached; the last addition may overshoot it, hence the min
        // at the end.
        for (std::size_t at = 0; at < text.size() && size < cap_;) {
            if (!identifierStart(text[at])) {
                ++size;
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && identifierChar(text[end]))
                ++end;
            const std::string_view name = text.substr(at, end - at);
            at = end;
            if (std::find(parameters.begin(), parameters.end(), name) != parameters.end()) {
                size += 1.0; // an argument, counted as one token
                continue;
            }
            size += sizeOfName(name);
        }
        return std::min(size, cap_);
    }

private:
    // For "#define B xxxx" and "#define A B B", the body of B is " xxxx" with its leading space, 5
    // characters, and A comes to 1 + 5 + 1 + 5 = 12. Names that are not macros count their own
    // length.
    double sizeOfName(std::string_view name)
    {
        const auto macro = macros_.find(name);
        if (macro == macros_.end())
            return static_cast<double>(name.size());
        if (const auto known = sizes_.find(name); known != sizes_.end())
            return known->second;
        // This ends the recursion for self-referring macros: with "#define A A" the inner A counts
        // 1, so A comes to 2 with the space.
        if (std::find(active_.begin(), active_.end(), name) != active_.end())
            return static_cast<double>(name.size());
        active_.push_back(name);
        const double size = sizeOf(macro->second.body, macro->second.parameters);
        active_.pop_back();
        sizes_[name] = size;
        return size;
    }

    const std::unordered_map<std::string_view, Macro>& macros_;
    double cap_;
    std::unordered_map<std::string_view, double> sizes_;
    std::vector<std::string_view> active_;
};

// The #define lines of the text (continued lines not followed: a body ends
// at its line's end), and the text without them.
void splitDefines(std::string_view text, std::unordered_map<std::string_view, Macro>& macros,
                  std::vector<std::string_view>& rest)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string_view::npos || line[p] != '#') {
            rest.push_back(line);
            continue;
        }
        p = line.find_first_not_of(" \t", p + 1);
        // Other directives, such as #version or #if, are dropped and add nothing to the size. The
        // lines between #if and #endif are still kept, whichever branch would be compiled.
        if (p == std::string_view::npos || line.compare(p, 6, "define") != 0) {
            continue;
        }
        p = line.find_first_not_of(" \t", p + 6);
        if (p == std::string_view::npos || !identifierStart(line[p]))
            continue;
        std::size_t nameEnd = p;
        while (nameEnd < line.size() && identifierChar(line[nameEnd]))
            ++nameEnd;
        Macro macro;
        std::size_t bodyStart = nameEnd;
        // The parenthesis must touch the name, as in the preprocessor: "F(x)" has a parameter,
        // while in "F (x)" the "(x)" belongs to the body.
        if (nameEnd < line.size() && line[nameEnd] == '(') {
            const std::size_t close = line.find(')', nameEnd);
            if (close == std::string_view::npos)
                continue;
            std::string_view list = line.substr(nameEnd + 1, close - nameEnd - 1);
            for (std::size_t q = 0; q < list.size();) {
                // Skips commas, blanks and anything else that cannot start a name, so "a, b"
                // yields a and b. At the end of the list e equals q and nothing is added.
                while (q < list.size() && !identifierStart(list[q]))
                    ++q;
                std::size_t e = q;
                while (e < list.size() && identifierChar(list[e]))
                    ++e;
                if (e > q)
                    macro.parameters.push_back(list.substr(q, e - q));
                q = e;
            }
            bodyStart = close + 1;
        }
        macro.body = line.substr(bodyStart);
        // A later definition of the same name replaces the earlier one. All definitions are
        // gathered before anything is sized, so a use above its #define is counted as expanded
        // too.
        macros[line.substr(p, nameEnd - p)] = macro;
    }
}

} // namespace

std::string problem(const char* source, std::size_t maxBytes, std::size_t maxExpandedBytes)
{
    if (source == nullptr)
        return "there is none";
    const std::size_t length = std::strlen(source);
    // Checked before the text is split, so the macro work is bounded by maxBytes.
    if (length > maxBytes)
        return "it is " + std::to_string(length) + " bytes long, more than the " + std::to_string(maxBytes) +
               " a program may have";
    std::unordered_map<std::string_view, Macro> macros;
    std::vector<std::string_view> rest;
    splitDefines(std::string_view(source, length), macros, rest);
    if (macros.empty())
        return {};
    // One above the limit, so that a size cut off at the cap still compares as too large. With the
    // default limit of 1048576 the cap is 1048577; a cap equal to the limit would let a saturated
    // line pass the test below.
    const double cap = static_cast<double>(maxExpandedBytes) + 1.0;
    ExpansionSizer sizer(macros, cap);
    double expanded = 0.0;
    for (std::string_view line : rest) {
        // The extra 1 stands for the line break that splitting removed.
        expanded += sizer.sizeOf(line) + 1.0;
        if (expanded > static_cast<double>(maxExpandedBytes))
            return "its macros expand to more than the " + std::to_string(maxExpandedBytes) +
                   " bytes a program may have";
    }
    // A macro that is defined but never used costs the compiler nothing.
    return {};
}

} // namespace program_text
