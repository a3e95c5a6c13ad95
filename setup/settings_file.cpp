// The settings file: see settings_file.h.
#include "setup/settings_file.h"

#include "common/option_values.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_file {

namespace {

// Turns display choices into a small ini text and back, and moves that text to and from disk.
// Reading goes from load through parse, which sets a choice only when its line holds a value that
// parses. Writing goes from save through format, which emits a line only for a choice that is set,
// so one that was not made stays unmade after a round trip. Both directions use the section name
// below. load and save clear `problem` before they start, so text in it afterwards belongs to that
// call.
constexpr const char* kSection = "display";

// Carriage returns count as blanks, so a file with CRLF line ends parses like one with plain
// newlines: " size \r" gives "size". A line of blanks alone gives an empty string.
std::string trim(const std::string& s)
{
    const std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    const std::size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Leaves `out` as it was when the text is none of these spellings. Matching is case-sensitive, so
// "True" is refused and a value set by an earlier line of the same key stays.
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

// Both words are among those parseBool accepts, which keeps format's output readable by parse.
const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// Reads errno, so it has to run before another call can change it.
std::string systemError(const std::string& what, const std::string& path)
{
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// mkdir -p for the file's directory.
bool makeParents(const std::string& path, std::string& problem)
{
    // The search starts at 1 to step over the root's slash. For "/a/b/settings.ini" it makes "/a"
    // and then "/a/b"; the file name is never made a directory because no slash follows it.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        // EEXIST is the normal result for the upper directories. A plain file of that name gives
        // it too, and then the next step below that path fails and reports the problem.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = systemError("cannot make the directory", dir);
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than it is offered, so each pass continues from `done`.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A signal arrived before anything was written: the same bytes are offered again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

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

SetupChoices parse(const std::string& text)
{
    SetupChoices c;
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[') {
            // Any other header switches reading off until [display] comes again; keys before the
            // first header are skipped as well.
            inSection = line == std::string("[") + kSection + "]";
            continue;
        }
        // The first '=' divides the line, so a value may itself contain more of them.
        const std::size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "size") {
            int w = 0;
            int h = 0;
            // Parsed into locals first, so a refused size sets neither field and the pair is never
            // half filled. When a key is repeated, the last value that parses wins.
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
        }
    }
    return c;
}

std::string format(const SetupChoices& c)
{
    std::string out = "# M3917: the setup dialog's last choices.\n[display]\n";
    if (c.width && c.height) {
        out += "size=" + std::to_string(*c.width) + "x" + std::to_string(*c.height) + "\n";
    }
    if (c.refreshRate) {
        out += "refresh=" + std::to_string(*c.refreshRate) + "\n";
    }
    // An index without a name is left out; appending a null pointer to the string would be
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
    return out;
}

SetupChoices load(const std::string& path, std::string& problem)
{
    problem.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (errno != ENOENT) {
            problem = systemError("cannot read", path);
        }
        return {};
    }
    // A settings file is a few lines; anything far larger is not one.
    constexpr std::size_t kLimit = 64 * 1024;
    std::string text(kLimit, '\0');
    const std::size_t got = std::fread(text.data(), 1, kLimit, f);
    // A short count is normal for a small file, so only ferror tells a failed read from the end of
    // the file.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        problem = systemError("cannot read", path);
        return {};
    }
    text.resize(got);
    return parse(text);
}

bool save(const std::string& path, const SetupChoices& choices, std::string& problem)
{
    problem.clear();
    if (path.empty() || path[0] != '/') {
        problem = "no place for the settings file (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    if (!makeParents(path, problem)) {
        return false;
    }
    // The temporary file shares the target's directory because rename cannot cross file systems.
    // mkstemp writes the real name over the X's in `temp`, which the later steps then use.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        problem = systemError("cannot write a file beside", path);
        return false;
    }
    // The data is flushed before the rename; otherwise a crash could leave the new name pointing
    // at contents that never reached the disk.
    const bool written = writeAll(fd, format(choices)) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    // close comes first in the condition so that the descriptor is released even when writing
    // failed. Its errno counts only if the write succeeded; otherwise the earlier one, saved
    // above, is reported.
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : writeErrno;
        problem = systemError("cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        problem = systemError("cannot replace", path);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace settings_file
