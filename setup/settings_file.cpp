// The settings file: see settings_file.h.
#include "setup/settings_file.h"

#include "common/option_values.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_file {

namespace {

constexpr const char* kSection = "display";

// The carriage return counts as blank because getline splits at the newline only, and a file with
// CRLF line ends would otherwise keep one at the end of every value.
std::string trim(const std::string& s)
{
    const std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    const std::size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// The match is exact, so "True" is not accepted. For other text `out` keeps what it had, which is
// why parse can ignore the result.
bool parseBool(const std::string& text, std::optional<bool>& out)
{
    if (text == "true" || text == "1" || text == "yes") {
        out = true;
        return true;
    }
    if (text == "false" || text == "0" || text == "no") {
        out = false;
        return true;
    }
    return false;
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// Reads errno, so it has to be called straight after the call that failed.
std::string systemError(const std::string& what, const std::string& path)
{
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// mkdir -p for the file's directory.
bool makeParents(const std::string& path, std::string& problem)
{
    // The search starts at 1 to pass over the root's slash, and the last component has no slash
    // after it, so the file itself is never made as a directory.
    // "/home/u/.config/m3917/settings.ini" tries /home, /home/u, /home/u/.config and
    // /home/u/.config/m3917.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        // EEXIST is the usual case for the upper directories and counts as success. Directories
        // made here are open to their owner only.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = systemError("cannot make the directory", dir);
            return false;
        }
    }
    return true;
}

} // namespace

// Takes the two variables' values as arguments, null when unset, so it can be tried without
// changing the environment. A relative or empty XDG value falls through to HOME; an empty result
// means there is no place, and save refuses it.
std::string pathFrom(const char* xdgConfigHome, const char* home)
{
    // The base directory specification: a relative path is to be ignored.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + "/m3917/settings.ini";
    }
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/m3917/settings.ini";
    }
    return "";
}

std::string defaultPath()
{
    return pathFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// Never fails: an unknown key or a value out of range is passed over and its field stays unset, so
// one bad line does not cost the others. When a key is repeated, the last valid value wins.
SetupChoices parse(const std::string& text)
{
    SetupChoices c;
    // Editors on some systems begin a UTF-8 file with a byte-order mark; it
    // is no part of the first line.
    const std::string_view bom = "\xEF\xBB\xBF";
    std::istringstream in(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[') {
            // Any other header switches reading off until [display] comes again. The comparison is
            // exact, so "[ display ]" does not count.
            inSection = line == std::string("[") + kSection + "]";
            continue;
        }
        // Splits at the first equals sign; later ones stay in the value.
        const std::size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "size") {
            int w = 0;
            int h = 0;
            // Parsed into locals first, so width and height are set together or not at all.
            if (options::parseSize(value, 1, 16384, w, h)) {
                c.width = w;
                c.height = h;
            }
        } else if (key == "refresh") {
            int hz = 0;
            if (options::parseWholeNumber(value, 1, 1000, hz)) {
                c.refreshRate = hz;
            }
        } else if (key == "aspect") {
            const int index = options::parseAspect(value);
            if (index >= 0) {
                c.aspectIndex = index;
            }
        } else if (key == "fullscreen") {
            parseBool(value, c.fullscreen);
        } else if (key == "on-top") {
            parseBool(value, c.alwaysOnTop);
        } else if (key == "low-res") {
            parseBool(value, c.lowRes);
        } else if (key == "reduced-flashing") {
            parseBool(value, c.reducedFlashing);
        } else if (key == "supersample") {
            int n = 0;
            if (options::parseWholeNumber(value, 1, 4, n)) {
                c.supersample = n;
            }
        }
    }
    return c;
}

// The inverse of parse: keys and spellings must match those read there. An unset choice writes no
// line and so is still unset when the file is read back. 1024 by 768 becomes "size=1024x768".
std::string format(const SetupChoices& c)
{
    std::string out = "# M3917: the setup dialog's last choices.\n[display]\n";
    if (c.width && c.height) {
        out += "size=" + std::to_string(*c.width) + "x" + std::to_string(*c.height) + "\n";
    }
    if (c.refreshRate) {
        out += "refresh=" + std::to_string(*c.refreshRate) + "\n";
    }
    // The name is tested as well as the index, because appending a null pointer to a string is
    // undefined.
    if (c.aspectIndex && options::aspectName(*c.aspectIndex)) {
        out += std::string("aspect=") + options::aspectName(*c.aspectIndex) + "\n";
    }
    if (c.fullscreen) {
        out += std::string("fullscreen=") + boolText(*c.fullscreen) + "\n";
    }
    if (c.alwaysOnTop) {
        out += std::string("on-top=") + boolText(*c.alwaysOnTop) + "\n";
    }
    if (c.lowRes) {
        out += std::string("low-res=") + boolText(*c.lowRes) + "\n";
    }
    if (c.reducedFlashing) {
        out += std::string("reduced-flashing=") + boolText(*c.reducedFlashing) + "\n";
    }
    if (c.supersample) {
        out += "supersample=" + std::to_string(*c.supersample) + "\n";
    }
    return out;
}

// Whatever keeps the file from being read, the answer is a set of choices with nothing chosen, and
// the caller can go on with the defaults.
SetupChoices load(const std::string& path, std::string& problem)
{
    problem.clear();
    // A settings file is a few lines; anything far larger is not one.
    constexpr std::size_t kLimit = 64 * 1024;
    std::string text;
    if (platform::readRegularFile(path, kLimit, text, problem) != platform::ReadResult::Read)
        return {};
    return parse(text);
}

bool save(const std::string& path, const SetupChoices& choices, std::string& problem)
{
    problem.clear();
    // makeParents starts its search after the first character and so relies on an absolute path.
    // pathFrom's empty result ends here too.
    if (path.empty() || path[0] != '/') {
        problem = "no place for the settings file (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    // The directories come first, since on a first run the m3917 directory may not exist yet.
    if (!makeParents(path, problem)) {
        return false;
    }
    const std::string text = format(choices);
    platform::ReplaceOptions options;
    // Readable and writable by the owner alone, in keeping with the 0700 of the directories.
    options.mode = 0600;
    options.durable = true;
    return platform::replaceFile(path, text.data(), text.size(), options, problem);
}

} // namespace settings_file
