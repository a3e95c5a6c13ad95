// What the warm-up tests read of the driver's shader cache: a scratch
// directory of the test's own for it, and the files it holds. Used by the
// cache warmer, pass queue and one-compile-per-program tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace warmuptest {

// Machine code of a pass (a scene program with its bindings, the
// compositing) takes 10 kB and more in the cache. The driver also derives a
// few small pieces (about 2 kB, milliseconds to compile) from the state that
// earlier draws leave behind, and a fresh start with a different history
// compiles one or two of those again; they are not counted.
inline constexpr std::uintmax_t kSmallestPassCode = 8 * 1024;

// An empty directory for `name`, under M3917_TEST_TMP (or /tmp), of this
// process alone.
inline std::filesystem::path scratch(const std::string& name)
{
    const char* base = std::getenv("M3917_TEST_TMP");
    std::filesystem::path dir =
        std::filesystem::path(base != nullptr ? base : "/tmp") / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Every file under `dir`, by its path relative to it (none when `dir` is
// missing); with `smallest`, only the files of at least that many bytes.
inline std::set<std::string> filesUnder(const std::filesystem::path& dir, std::uintmax_t smallest = 0)
{
    std::set<std::string> files;
    if (!std::filesystem::exists(dir))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.file_size() >= smallest)
            files.insert(std::filesystem::relative(entry.path(), dir).string());
    }
    return files;
}

// The pieces of a pass's size the cache holds, by name (the driver names
// them by a hash of what they hold, alike in every cache).
inline std::set<std::string> passCodeFilesUnder(const std::filesystem::path& dir)
{
    return filesUnder(dir, kSmallestPassCode);
}

} // namespace warmuptest
