// shader_cache.cpp: see shader_cache.h.
#include "platform/shader_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The driver's reading of a yes/no setting: these words say yes, anything
// else (or nothing) no.
bool settingSaysYes(const char* name)
{
    // Letter case doesn't matter but the whole word does: "TRUE" and "Yes" say yes, while "on",
    // "2" or a set but empty variable say no.
    const char* value = std::getenv(name);
    if (value == nullptr)
        return false;
    for (const char* yes : {"1", "y", "yes", "t", "true"}) {
        if (::strcasecmp(value, yes) == 0)
            return true;
    }
    return false;
}

// Unset and set to nothing both come back empty, so shaderCacheDirectory can pass over either with
// one empty() test.
std::string fromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string homeDirectory()
{
    // Holds the text that the entry's pointers refer to, so it must live until pw_dir has been
    // copied into the returned string.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then only the null `found` tells.
    // An empty home field falls through to HOME as well.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return found->pw_dir;
    return fromEnv("HOME");
}

// mkdir -p, mode 0755 as the driver makes them.
bool makeDirectories(const std::string& path, std::string& problem)
{
    // Makes each leading part in turn: "/a/b" gives "/a" at 2 and "/a/b" at 4. Starting at 1 keeps
    // the root slash from yielding an empty part.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // EEXIST is also the answer when a plain file has the name. In mid-path the next mkdir
        // then fails; as the last part it is caught by the stat below.
        if (::mkdir(part.c_str(), 0755) == 0 || errno == EEXIST)
            continue;
        problem = "cannot make " + part + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = path + " is not a directory";
        return false;
    }
    return true;
}

// The probe has a name of its own (a run killed mid-probe, or one given the
// same process id later, cannot collide with it) and is unlinked as soon as
// it is open: it is written and synced through its descriptor, so a run
// killed while probing leaves nothing in the driver's directory.
std::string writeProbe(const std::string& directory)
{
    // mkostemp writes the name it chose over the X's in place, so the unlink below removes the
    // real file.
    std::string path = directory + "/.m3917-probe-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot create a file there: ") + std::strerror(errno);
    ::unlink(path.c_str());
    std::string problem;
    const std::vector<char> block(4096, 'm');
    // Sixteen full blocks of 4096 make the 65536 bytes. After a short write only the bytes taken
    // are counted and a whole block is offered again, so the total may run slightly over.
    for (long written = 0; written < kShaderCacheProbeBytes && problem.empty();) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it gets words of its own and ends the loop instead
        // of spinning.
        if (n <= 0)
            problem = std::string("cannot write a file there: ") + (n < 0 ? std::strerror(errno) : "nothing written");
        else
            written += n;
    }
    // A file system may accept writes and only find at the sync that it has no room. EINVAL means
    // the file cannot be synced at all, which says nothing about room.
    if (problem.empty() && ::fsync(fd) != 0 && errno != EINVAL)
        problem = std::string("cannot write a file there: ") + std::strerror(errno);
    ::close(fd);
    return problem;
}

} // namespace

std::string shaderCacheDirectory()
{
    std::string name = "mesa_shader_cache";
    // The single-file kind wins when both settings say yes.
    if (settingSaysYes("MESA_DISK_CACHE_SINGLE_FILE"))
        name = "mesa_shader_cache_sf";
    else if (settingSaysYes("MESA_DISK_CACHE_DATABASE"))
        name = "mesa_shader_cache_db";
    std::string base = fromEnv("MESA_SHADER_CACHE_DIR");
    if (base.empty())
        base = fromEnv("MESA_GLSL_CACHE_DIR");
    if (base.empty())
        base = fromEnv("XDG_CACHE_HOME");
    if (base.empty()) {
        const std::string home = homeDirectory();
        if (home.empty())
            return {};
        base = home + "/.cache";
    }
    // "/tmp/c//" becomes "/tmp/c"; a lone "/" is kept so that the base never becomes empty.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + name;
}

bool shaderCacheSwitchedOff()
{
    return settingSaysYes("MESA_SHADER_CACHE_DISABLE") || settingSaysYes("MESA_GLSL_CACHE_DISABLE");
}

std::string shaderCacheProblem(const ShaderCacheFacts& facts)
{
    // The order matters: the later messages name the directory, and a write that really failed
    // says more than the counts do. Negative counts are unknown and raise no objection.
    if (facts.directory.empty())
        return "has no place: there is no home directory";
    if (!facts.writeProblem.empty())
        return "cannot be written in " + facts.directory + ": " + facts.writeProblem;
    // Told in kB because the figure is below 32 MB: 33554431 bytes free reads as 32767 kB, where
    // whole megabytes would hide how little is left.
    if (facts.freeBytes >= 0 && facts.freeBytes < kShaderCacheMinFreeBytes)
        return "cannot be written in " + facts.directory + ": its file system has " +
               std::to_string(facts.freeBytes / 1024) + " kB free, less than the " +
               std::to_string(kShaderCacheMinFreeBytes >> 20) + " MB it needs";
    if (facts.freeFiles >= 0 && facts.freeFiles < kShaderCacheMinFreeFiles)
        return "cannot be written in " + facts.directory + ": its file system has room for " +
               std::to_string(facts.freeFiles) + " more files, less than the " +
               std::to_string(kShaderCacheMinFreeFiles) + " it needs";
    return {};
}

ShaderCacheFacts probeShaderCache(const std::string& directory)
{
    ShaderCacheFacts facts;
    facts.directory = directory;
    if (directory.empty())
        return facts;
    // On failure the counts stay at -1, so the reason from makeDirectories is the one reported.
    if (!makeDirectories(directory, facts.writeProblem))
        return facts;
    facts.writeProblem = writeProbe(directory);
    struct statvfs fs {};
    // f_bavail counts units of f_frsize: 8192 units of 4096 bytes are exactly the 32 MB minimum,
    // which still passes. If statvfs fails, both counts stay unknown.
    if (::statvfs(directory.c_str(), &fs) == 0) {
        facts.freeBytes = static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
        // A file system that keeps no count of files (f_files 0) has no limit.
        if (fs.f_files != 0)
            facts.freeFiles = static_cast<long long>(fs.f_favail);
    }
    return facts;
}

ShaderCacheState prepareShaderCache(std::string& why)
{
    // Returns before any probing, so a cache that is off gets no directory made, and `why` keeps
    // what the caller had in it.
    if (shaderCacheSwitchedOff())
        return ShaderCacheState::SwitchedOff;
    why = shaderCacheProblem(probeShaderCache(shaderCacheDirectory()));
    if (why.empty())
        return ShaderCacheState::Usable;
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return ShaderCacheState::Unwritable;
}

} // namespace platform
