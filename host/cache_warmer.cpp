// cache_warmer.cpp: see cache_warmer.h.
#include "host/cache_warmer.h"

#include "engine/driven.h"
#include "engine/log.h"
#include "host/show_startup.h"
#include "setup/display_settings.h"

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kHelperName = "m3917-warm-cache";
// Not a power of two on either side, nor at half or three-quarter size, like
// most screens: the driver compiles power-of-two textures apart.
constexpr int kWarmWidth = 1280;
constexpr int kWarmHeight = 720;

pid_t g_helper = -1;

bool cacheSwitchedOff()
{
    const char* off = std::getenv("MESA_SHADER_CACHE_DISABLE");
    return off != nullptr && (std::strcmp(off, "true") == 0 || std::strcmp(off, "1") == 0);
}

// The helper beside this program; empty when it is not there.
std::string helperPath()
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    self.resize(static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string path = self.substr(0, slash + 1) + kHelperName;
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

void startCacheWarmer(const char* helper)
{
    if (g_helper > 0 || cacheSwitchedOff())
        return;
    const std::string path = helper != nullptr ? std::string(helper) : helperPath();
    if (path.empty() || ::access(path.c_str(), X_OK) != 0)
        return;
    // Its own output would only interleave with the dialog's; it has nothing
    // to tell the viewer.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string name = kHelperName;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0)
        g_helper = pid;
    posix_spawn_file_actions_destroy(&actions);
}

void stopCacheWarmer()
{
    if (g_helper <= 0)
        return;
    ::kill(g_helper, SIGTERM);
    reap(g_helper);
    g_helper = -1;
}

int waitForCacheWarmer()
{
    if (g_helper <= 0)
        return -1;
    const int status = reap(g_helper);
    g_helper = -1;
    return status;
}

int runCacheWarmUp()
{
    // Low priority: the dialog stays responsive while the helper compiles.
    if (::nice(10) == -1) {
        // Not fatal: the helper only runs at the normal priority then.
    }
    static DisplaySettings settings([](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(kWarmWidth), static_cast<std::uint32_t>(kWarmHeight), 32, 60};
        return true;
    });
    installDisplaySettings(&settings);
    lumarack::enableDrivenMode();
    // The show's log is the show's: nothing of the helper goes into it.
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        startShow(settings);
        shutDownShow(0);
    }
    return 0;
}
