// The engine's log: lrkMsg formats printf-style and hands the text, unchanged,
// to the sink. The default sink writes to standard error and appends to
// m3917.log in $XDG_STATE_HOME/m3917/ (default ~/.local/state/m3917/); each
// message is flushed at once so that a process ending abruptly keeps its log.
#include "engine/core.h"
#include "engine/driven.h"
#include "host/lumarack.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::recursive_mutex g_logMutex; // recursive: a sink may log itself
lumarack::LogSink g_sink = nullptr;
void* g_sinkUser = nullptr;

std::FILE* g_file = nullptr;
std::string g_filePath;
bool g_fileFailureReported = false;

std::string stateDirectory()
{
    // Relative values are invalid for XDG variables and are ignored.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/m3917";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr)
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

// The file follows the environment, so a test that points XDG_STATE_HOME
// elsewhere gets its own log.
std::FILE* logFile()
{
    const std::string dir = stateDirectory();
    const std::string path = dir.empty() ? std::string() : dir + "/m3917.log";
    if (g_file != nullptr && path == g_filePath)
        return g_file;
    if (g_file != nullptr) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    g_filePath = path;
    if (path.empty() || !makeDirectories(dir) || (g_file = std::fopen(path.c_str(), "a")) == nullptr) {
        if (!g_fileFailureReported) {
            std::fprintf(stderr, "lrkMsg(): cannot write the log file \"%s\"; logging to standard error only\n",
                         path.c_str());
            g_fileFailureReported = true;
        }
        return nullptr;
    }
    return g_file;
}

void defaultSink(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (std::FILE* file = logFile()) {
        std::fputs(text, file);
        std::fflush(file);
    }
}

} // namespace

namespace lumarack {

void setLogSink(LogSink sink, void* user)
{
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    g_sink = sink;
    g_sinkUser = user;
}

namespace detail {
bool logGoesToStderr()
{
    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    return g_sink == nullptr;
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
    const char* text = small;
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = large.data();
    }
    va_end(again);

    std::lock_guard<std::recursive_mutex> lock(g_logMutex);
    if (g_sink != nullptr)
        g_sink(text, g_sinkUser);
    else
        defaultSink(text);
}
