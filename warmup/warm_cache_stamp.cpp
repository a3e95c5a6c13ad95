// warm_cache_stamp.cpp: see warm_cache_stamp.h.
#include "warmup/warm_cache_stamp.h"

#include "engine/lumarack.h"
#include "platform/files.h"
#include "platform/shader_cache.h"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStampName = "shader-cache-warm";
// A stamp is a few lines: its header and a line per driver library.
constexpr std::size_t kStampLimit = 64 * 1024;

// An absolute directory from an environment variable, else empty (relative
// values are invalid for the XDG variables).
std::string absoluteFromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string stampPath()
{
    std::string dir = absoluteFromEnv("XDG_STATE_HOME");
    if (dir.empty()) {
        const std::string home = absoluteFromEnv("HOME");
        if (home.empty())
            return {};
        dir = home + "/.local/state";
    }
    return dir + "/m3917/" + kStampName;
}

// Where the driver keeps its cache's index.
std::string cacheIndexPath()
{
    const std::string dir = platform::shaderCacheDirectory();
    return dir.empty() ? std::string() : dir + "/index";
}

// "PATH SIZE MTIME-NS DEVICE INODE" of a file; empty when it cannot be read.
std::string fileFacts(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    std::ostringstream out;
    out << path << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' ' << st.st_dev << ' '
        << st.st_ino;
    return out.str();
}

// "PATH DEVICE INODE BIRTH": which file it is, not what it holds (the driver
// rewrites its index in place as it files entries). The birth time tells a
// cleared cache's new index from the old one where the inode is reused; a
// file system that keeps none gives 0.
std::string fileIdentity(const std::string& path)
{
    struct statx st {};
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0)
        return {};
    const bool born = (st.stx_mask & STATX_BTIME) != 0;
    std::ostringstream out;
    out << path << ' ' << st.stx_dev_major << ':' << st.stx_dev_minor << ' ' << st.stx_ino << ' '
        << (born ? st.stx_btime.tv_sec : 0) << '.' << (born ? st.stx_btime.tv_nsec : 0);
    return out.str();
}

// Set by setCacheStampProgram; empty: this process's own file.
std::string& stampProgram()
{
    static std::string path;
    return path;
}

std::string selfPath()
{
    if (!stampProgram().empty())
        return stampProgram();
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    self.resize(static_cast<std::size_t>(n));
    return self;
}

// The GL driver's libraries mapped into this process: its DRI driver and
// the LLVM it compiles with.
std::set<std::string> driverLibraries()
{
    std::set<std::string> libraries;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.find("_dri.so") != std::string::npos || path.find("libLLVM") != std::string::npos ||
            path.find("libgallium") != std::string::npos)
            libraries.insert(path);
    }
    return libraries;
}

// The stamp's first lines: what does not need the driver loaded.
std::string header(const std::string& kind, const std::string& data, const std::string& index)
{
    return "kind " + kind + "\ncache " + index + "\ndata " + fileFacts(data) + "\nprogram " + fileFacts(selfPath()) +
           "\n";
}

} // namespace

bool cacheStampMatches(const std::string& kind, const std::string& data)
{
    const std::string index = fileIdentity(cacheIndexPath());
    const std::string path = stampPath();
    if (index.empty() || path.empty())
        return false;
    std::string stamp;
    std::string problem;
    if (platform::readRegularFile(path, kStampLimit, stamp, problem) != platform::ReadResult::Read) {
        if (!problem.empty())
            lrkMsg("The shader cache's stamp is not used: %s\n", problem.c_str());
        return false;
    }
    const std::string expected = header(kind, data, index);
    if (stamp.compare(0, expected.size(), expected) != 0)
        return false;
    // Then one "library PATH SIZE MTIME INODE" line per driver library.
    std::istringstream rest(stamp.substr(expected.size()));
    std::string line;
    int libraries = 0;
    while (std::getline(rest, line)) {
        const std::string prefix = "library ";
        if (line.compare(0, prefix.size(), prefix) != 0)
            return false;
        const std::string facts = line.substr(prefix.size());
        const std::string libraryPath = facts.substr(0, facts.find(' '));
        if (fileFacts(libraryPath) != facts)
            return false;
        ++libraries;
    }
    return libraries > 0;
}

void writeCacheStamp(const std::string& kind, const std::string& data)
{
    const std::string index = fileIdentity(cacheIndexPath());
    const std::string path = stampPath();
    const std::set<std::string> libraries = driverLibraries();
    if (index.empty() || path.empty() || libraries.empty())
        return;
    std::string text = header(kind, data, index);
    for (const std::string& library : libraries)
        text += "library " + fileFacts(library) + "\n";
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Written aside and renamed: a stamp is whole or absent.
    platform::ReplaceOptions options;
    options.mode = 0666;
    std::string problem;
    if (!platform::replaceFile(path, text.data(), text.size(), options, problem))
        lrkMsg("The shader cache's stamp was not written: %s\n", problem.c_str());
}

void setCacheStampProgram(const std::string& path)
{
    stampProgram() = path;
}
