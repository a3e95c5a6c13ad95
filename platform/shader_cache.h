// shader_cache.h: the GL driver's (Mesa's) on-disk shader cache, as the
// programs see it before the driver is loaded: where it is, whether it is
// switched off, and whether it can take what the driver writes.
//
// The driver maps its cache's index into memory and writes through the
// mapping; on a file system with no room left (a full tmpfs) that write
// raises SIGBUS inside the driver, which ends the process with no message.
// So the show checks the cache first (prepareShaderCache: a probe file of
// some kilobytes, and the free space and file slots) and, when the cache
// cannot be written, switches it off for the run (MESA_SHADER_CACHE_DISABLE
// in the process's environment, read by the driver when it starts). A cache
// that is off also means no helper processes (warmup/cache_warmer.h): there
// would be nothing for them to fill. Called by warmup/cache_warmer.cpp and
// host/show_startup.cpp before anything loads the driver, and by
// warmup/warm_cache_stamp.cpp for the index's place.
#pragma once

#include <string>

namespace platform {

// The cache's directory as the driver finds it: MESA_SHADER_CACHE_DIR, else
// XDG_CACHE_HOME, else the user's home (from the password database, as the
// driver reads it; HOME when there is none) with ".cache", each with
// "mesa_shader_cache" (the single-file and database kinds' own names when
// those are chosen). Empty when there is no home at all.
std::string shaderCacheDirectory();

// MESA_SHADER_CACHE_DISABLE (or the older MESA_GLSL_CACHE_DISABLE) read as
// the driver reads a yes/no setting.
bool shaderCacheSwitchedOff();

// What the probe of a cache directory found.
struct ShaderCacheFacts {
    std::string directory;
    std::string writeProblem; // empty when the probe file was made and written whole
    long long freeBytes = -1; // for an unprivileged writer; -1 when unknown
    long long freeFiles = -1; // file slots (inodes); -1 when unknown or unlimited
};

// Less free room than this and the cache counts as full: the driver's index
// alone takes 1.3 MB, and the show's programs a few more.
inline constexpr long long kShaderCacheMinFreeBytes = 32LL << 20;
inline constexpr long long kShaderCacheMinFreeFiles = 64;
// What the probe writes.
inline constexpr long kShaderCacheProbeBytes = 64 * 1024;

// Pure: empty when the driver can write its cache, else why not, in words
// that follow "the GL driver's shader cache ...".
std::string shaderCacheProblem(const ShaderCacheFacts& facts);

// Makes the directory if it is missing (as the driver would), writes a
// probe file there (O_CREAT | O_EXCL, kShaderCacheProbeBytes, then removed)
// and reads the free space of its file system.
ShaderCacheFacts probeShaderCache(const std::string& directory);

enum class ShaderCacheState { Usable, SwitchedOff, Unwritable };

// Before the driver is loaded: the cache's state. When it is on but cannot be
// written, switches it off (MESA_SHADER_CACHE_DISABLE=true) and returns
// Unwritable with `why` set ("... in DIR: REASON"); later calls then see it
// SwitchedOff.
ShaderCacheState prepareShaderCache(std::string& why);

} // namespace platform
