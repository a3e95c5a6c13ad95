// The engine's log: lrkMsg formats printf-style and hands the text to the
// sink as whole lines: control characters other than newline and tab (an
// escape sequence in an archive's member name, a carriage return in a
// driver's info log) are shown as \xNN, and a message that does not end its
// line gets the newline, so the next message never runs on from it.
// The default sink writes to standard error and appends to
// m3917.log in $XDG_STATE_HOME/m3917/ (default ~/.local/state/m3917/); each
// message is flushed at once so that a process ending abruptly keeps its log.
// Each run's part of the file begins with a line giving the date, time and
// version. The file is kept below a size: once it has grown past it, it
// becomes m3917.log.1 (replacing an older one) and a new file is begun, so at
// most two files' worth is kept; when m3917.log.1 cannot be replaced, the file
// is begun anew instead, with a line saying why. Only a regular file is
// written, never through a link: a FIFO or device in its place is refused at
// once. A file that cannot be written is said once on standard error.
// Every line the default sink writes (both places) begins with the local time
// of day to the millisecond, "HH:MM:SS.mmm ", so that a run's lines can be
// told apart in time and set beside a recording of the screen. The run's last
// line says how it ended (logRunEnd); a run that logged nothing before it
// (Quit in the setup dialog) leaves that one line, carrying the header's facts.
#include "engine/internal.h"
#include "engine/log.h"
#include "common/terminal_text.h"
#include "engine/lumarack.h"
#include "platform/display_connection.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

#ifndef M3917_VERSION
#define M3917_VERSION "unversioned"
#endif

// A run that logs a line a frame for the whole show writes well under this.
constexpr long kDefaultSizeLimit = 1024 * 1024;

// Everything below the mutex is touched only while it is held, from any thread.
struct Log {
    std::recursive_mutex mutex; // recursive: a sink may log itself
    lumarack::LogSink sink = nullptr;
    void* sinkUser = nullptr;
    long sizeLimit = kDefaultSizeLimit;

    // The default sink's file.
    std::FILE* file = nullptr;
    std::string filePath;
    long fileSize = 0;
    bool fileFailureReported = false;
    std::string failedPath;  // not tried again while the path stays the same
    bool continuing = false; // the file was begun afresh during this run
    bool headerless = false; // the message being written carries the header's facts itself
    bool runBegun = false;   // a line of this run reached the file now open
};

Log engineLog;

std::string stateDirectory()
{
    // Relative values are invalid for XDG variables and are ignored.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/m3917";
    // A relative HOME would put the log wherever the program was started
    // from; it is as good as none, and the password database says where home is.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/.local/state/m3917";
}

bool makeDirectories(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The log's own lines about its file bypass the sink (they are about the
// default sink's file), so they are escaped here as every message is: the
// path comes from the environment.
void sayOnStderr(const std::string& line)
{
    std::fputs(terminal_text::escapeControls(line, true).c_str(), stderr);
    std::fflush(stderr);
}

void reportFileFailure(const std::string& path, int error)
{
    if (engineLog.fileFailureReported)
        return;
    engineLog.fileFailureReported = true;
    sayOnStderr("lrkMsg(): cannot write the log file " + terminal_text::quotePath(path) + " (" + std::strerror(error) +
                "); logging to standard error only\n");
}

// As reportFileFailure, for a problem already put in words.
void reportFileProblem(const std::string& problem)
{
    if (engineLog.fileFailureReported)
        return;
    engineLog.fileFailureReported = true;
    sayOnStderr("lrkMsg(): the log file: " + problem + " (logging to standard error only)\n");
}

// Local date and time with the offset from UTC.
std::string localDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    char when[64] = "unknown time";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
    return when;
}

// The line that opens a run's part of the file: local date and time, the
// version and the process.
std::string runHeader(bool continued)
{
    char line[160];
    std::snprintf(line, sizeof line, "=== m3917 %s, run %s %s (process %ld) ===\n", M3917_VERSION,
                  continued ? "continued" : "started", localDateTime().c_str(), static_cast<long>(getpid()));
    return line;
}

// The header's facts for a run's only line: version, date and process.
std::string runFacts()
{
    char facts[160];
    std::snprintf(facts, sizeof facts, "m3917 %s, %s, process %ld", M3917_VERSION, localDateTime().c_str(),
                  static_cast<long>(getpid()));
    return facts;
}

// "HH:MM:SS.mmm " in local time, for the start of each line.
std::string timeOfDay()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local = {};
    if (localtime_r(&now.tv_sec, &local) == nullptr)
        return "??:??:??.??? ";
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(now.tv_nsec / 1000000));
    return stamp;
}

// `text` (whole lines) with the time before each line.
std::string stampLines(const char* text)
{
    const std::string stamp = timeOfDay();
    std::string stamped;
    bool lineStart = true;
    for (const char* c = text; *c != '\0'; ++c) {
        if (lineStart)
            stamped += stamp;
        stamped += *c;
        lineStart = *c == '\n';
    }
    return stamped;
}

// Opens `path` for appending: a regular file only, never through a link, so
// that a FIFO or a device there is refused at once instead of stalling the
// program (platform/files.h). A file already past the limit is moved aside to
// PATH.1 first; when it cannot be (that name taken by a directory, say), the
// file is begun anew instead, so the limit holds either way, and `note` says
// why. The size is what the file holds once opened. Null with `problem` set.
std::FILE* openForAppend(const std::string& path, std::string& problem, std::string& note)
{
    constexpr mode_t kMode = 0666; // less the umask, as for any new file
    int fd = platform::openRegularForAppend(path, kMode, problem);
    if (fd < 0)
        return nullptr;
    struct stat info = {};
    if (fstat(fd, &info) == 0 && info.st_size >= engineLog.sizeLimit) {
        const std::string aside = path + ".1";
        std::string why = platform::replaceProblem(aside);
        if (why.empty() && std::rename(path.c_str(), aside.c_str()) != 0)
            why = "cannot rename it to " + terminal_text::quotePath(aside) + ": " + std::strerror(errno);
        if (why.empty()) {
            close(fd);
            fd = platform::openRegularForAppend(path, kMode, problem);
            if (fd < 0)
                return nullptr;
        } else {
            note =
                terminal_text::escapeControls("lrkMsg(): the log file " + terminal_text::quotePath(path) +
                                                  " passed its limit and was begun anew, not kept aside: " + why + "\n",
                                              true);
            if (ftruncate(fd, 0) != 0) {
                problem = "cannot begin " + terminal_text::quotePath(path) + " anew: " + std::strerror(errno);
                close(fd);
                return nullptr;
            }
        }
    }
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        problem = "cannot write " + terminal_text::quotePath(path) + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    engineLog.fileSize = std::ftell(file);
    if (engineLog.fileSize < 0)
        engineLog.fileSize = 0;
    return file;
}

bool writeToFile(const char* text, std::size_t length)
{
    if (std::fwrite(text, 1, length, engineLog.file) != length || std::fflush(engineLog.file) != 0)
        return false;
    engineLog.fileSize += static_cast<long>(length);
    return true;
}

std::string logFilePath()
{
    const std::string dir = stateDirectory();
    return dir.empty() ? std::string() : dir + "/m3917.log";
}

// The file follows the environment, so a test that points XDG_STATE_HOME
// elsewhere gets its own log.
std::FILE* logFile()
{
    const std::string dir = stateDirectory();
    const std::string path = logFilePath();
    if (engineLog.file != nullptr && path == engineLog.filePath)
        return engineLog.file;
    if (engineLog.file == nullptr && !engineLog.failedPath.empty() && path == engineLog.failedPath)
        return nullptr;
    if (engineLog.file != nullptr) {
        std::fclose(engineLog.file);
        engineLog.file = nullptr;
    }
    engineLog.filePath = path;
    engineLog.failedPath.clear();
    if (path.empty()) {
        reportFileFailure("(no home directory)", ENOENT);
        return nullptr;
    }
    if (!makeDirectories(dir)) {
        reportFileFailure(path, errno);
        engineLog.failedPath = path;
        return nullptr;
    }
    std::string problem;
    std::string note;
    if ((engineLog.file = openForAppend(path, problem, note)) == nullptr) {
        reportFileProblem(problem);
        engineLog.failedPath = path;
        return nullptr;
    }
    // A run's only line says the header's facts itself.
    const bool withHeader = engineLog.continuing || !engineLog.headerless;
    engineLog.runBegun = false;
    const std::string header = (withHeader ? runHeader(engineLog.continuing) : std::string()) + note;
    engineLog.continuing = false;
    if (!note.empty())
        sayOnStderr(note);
    if (!writeToFile(header.c_str(), header.size())) {
        reportFileFailure(path, errno);
        std::fclose(engineLog.file);
        engineLog.file = nullptr;
        engineLog.failedPath = path;
    }
    return engineLog.file;
}

void defaultSink(const char* message)
{
    // Nothing to add: no file is opened (nor a run's header written) for it.
    if (message[0] == '\0')
        return;
    const std::string stamped = stampLines(message);
    const char* text = stamped.c_str();
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (logFile() == nullptr)
        return;
    engineLog.runBegun = true;
    if (!writeToFile(text, std::strlen(text))) {
        // A full disk, say: the rest goes to standard error only.
        reportFileFailure(engineLog.filePath, errno);
        std::fclose(engineLog.file);
        engineLog.file = nullptr;
        engineLog.failedPath = engineLog.filePath;
        return;
    }
    if (engineLog.fileSize < engineLog.sizeLimit)
        return;
    // Grown past the limit during the run: the next message begins a new file
    // with its own header.
    std::fclose(engineLog.file);
    engineLog.file = nullptr;
    engineLog.filePath.clear();
    engineLog.continuing = true;
}

// A lost X server ends the process from inside Xlib: the line that says so
// goes into the file as well when the log is the default one (standard error
// and the file). With a sink of the program's own (the capture tool's
// console, the helper's silence) platform says it on standard error instead.
bool noteDisplayLost(const char* line)
{
    if (!lumarack::detail::logGoesToStderr())
        return false;
    lrkMsg("%s", line);
    return true;
}

// Installed as the engine is linked in, before any connection is opened.
const bool kDisplayLostNoted = (platform::setDisplayLostNote(noteDisplayLost), true);

} // namespace

namespace lumarack {

void logRunEnd(const char* how)
{
    std::lock_guard<std::recursive_mutex> lock(engineLog.mutex);
    const bool only = engineLog.sink == nullptr && !engineLog.continuing &&
                      !(engineLog.file != nullptr && engineLog.runBegun && engineLog.filePath == logFilePath());
    engineLog.headerless = only;
    if (only)
        lrkMsg("The run ended: %s (%s)\n", how, runFacts().c_str());
    else
        lrkMsg("The run ended: %s\n", how);
    engineLog.headerless = false;
}

void setLogSink(LogSink sink, void* user)
{
    std::lock_guard<std::recursive_mutex> lock(engineLog.mutex);
    engineLog.sink = sink;
    engineLog.sinkUser = user;
}

namespace detail {
std::string logDirectory()
{
    return stateDirectory();
}

void setLogSizeLimit(long bytes)
{
    std::lock_guard<std::recursive_mutex> lock(engineLog.mutex);
    engineLog.sizeLimit = bytes > 0 ? bytes : kDefaultSizeLimit;
}

bool logGoesToStderr()
{
    std::lock_guard<std::recursive_mutex> lock(engineLog.mutex);
    return engineLog.sink == nullptr;
}
} // namespace detail

} // namespace lumarack

extern "C" void lrkMsg(const char* format, ...)
{
    if (format == nullptr)
        return;
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::vector<char> large;
    char* text = small;
    if (static_cast<std::size_t>(length) >= sizeof small) {
        try {
            large.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(large.data(), large.size(), format, again);
            text = large.data();
        } catch (const std::bad_alloc&) {
            // Out of memory: the message's beginning is what can be said.
        }
    }
    va_end(again);

    // An empty message stays empty: it writes nothing. When the memory has
    // run out (destructors log too) the controls are blanked in place instead,
    // so that logging never throws.
    std::string line;
    const char* shown = text;
    try {
        line = terminal_text::escapeControls(text, true);
        if (!line.empty() && line.back() != '\n')
            line += '\n';
        shown = line.c_str();
    } catch (const std::bad_alloc&) {
        terminal_text::blankControls(text, true);
    }

    std::lock_guard<std::recursive_mutex> lock(engineLog.mutex);
    try {
        if (engineLog.sink != nullptr)
            engineLog.sink(shown, engineLog.sinkUser);
        else
            defaultSink(shown);
    } catch (const std::bad_alloc&) {
        // The file's path or a sink's buffer did not fit: standard error
        // still gets the message.
        std::fputs(shown, stderr);
    }
}
