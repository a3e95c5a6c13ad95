// Where data.pak is looked for: see data_location.h.
#include "host/data_location.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host {

// The order of the add calls is the order of the search. With the program in /opt/x/bin and
// started from there, the result is /opt/x/bin/data.pak once, then /opt/x/share/m3917/data.pak.
std::vector<std::string> dataArchiveCandidates(const std::string& programDirectory, const std::string& workingDirectory,
                                               const std::string& archiveName)
{
    std::vector<std::string> out;
    auto add = [&](const fs::path& path) {
        // Works on the text alone: "." and ".." are folded so that equal places compare equal, but
        // symbolic links are not resolved and the path need not exist.
        const std::string normal = path.lexically_normal().string();
        if (std::find(out.begin(), out.end(), normal) == out.end()) {
            out.push_back(normal);
        }
    };
    // An unknown directory is left out, since joining an empty path with the name would give a
    // path relative to the working directory.
    if (!programDirectory.empty()) {
        add(fs::path(programDirectory) / archiveName);
    }
    if (!workingDirectory.empty()) {
        add(fs::path(workingDirectory) / archiveName);
    }
    if (!programDirectory.empty()) {
        add(fs::path(programDirectory) / ".." / "share" / "m3917" / archiveName);
    }
    return out;
}

std::string programDirectory()
{
    std::error_code error;
    // The overload with an error code does not throw; a failure becomes the empty string that
    // dataArchiveCandidates skips.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::vector<std::string> systemDataArchiveCandidates(const std::string& archiveName)
{
    std::error_code error;
    const fs::path working = fs::current_path(error);
    return dataArchiveCandidates(programDirectory(), error ? std::string() : working.string(), archiveName);
}

std::string firstExisting(const std::vector<std::string>& candidates)
{
    for (const std::string& path : candidates) {
        struct stat st {};
        // stat follows symbolic links, so a link whose target is gone counts as not there.
        if (::stat(path.c_str(), &st) == 0) {
            return path;
        }
    }
    return "";
}

const std::vector<std::string>& showDataFiles()
{
    static const std::vector<std::string> names = {
        "raymarch.glsl",  "raymarch2.glsl", "raymarch3.glsl", "raymarch4.glsl", "raymarch5.glsl", "raymarch6.glsl",
        "raymarch7.glsl", "raymarch8.glsl", "bg.jpg",         "bg2.jpg",        "bg3.jpg",        "bg4.jpg",
        "plasma.jpg",     "grid.jpg",       "cells.jpg",      "flare.png",      "fg.jpg",         "song1.ogg",
    };
    return names;
}

std::string missingArchiveText(const std::string& archiveName, const std::vector<std::string>& tried)
{
    std::string text = "The show's data, " + archiveName + ", was not found. Looked for:";
    for (const std::string& path : tried) {
        text += "\n  " + path;
    }
    text += "\nBuild it with scripts/play.sh, or name it with --data PATH.";
    return text;
}

} // namespace host
