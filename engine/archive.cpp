// The data archive: a ZIP file (or a directory) mounted read-only through
// PhysFS. The name given to lrkInitEx is looked for beside the executable
// first, then in the working directory; setArchiveOverride names one path
// instead. Opening diagnoses what is wrong so that the box can say it.
#include "engine/core.h"
#include "engine/driven.h"
#include "engine/internal.h"

#include <physfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_override;
bool g_hasOverride = false;
std::string g_mountedPath;   // empty while no archive is open

std::string physfsError()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

// Why a path that exists could not be mounted, in words for the viewer.
std::string diagnose(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    unsigned char head[4] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got == 0)
        return "the file is empty, not a ZIP archive";
    if (got < 4 || head[0] != 'P' || head[1] != 'K')
        return "it is not a ZIP archive";
    // A ZIP without members is only its end record.
    if (head[2] == 5 && head[3] == 6)
        return "the ZIP archive holds no files";
    // PhysFS calls this "unsupported" (no archiver took the file), which
    // would mislead: a file that starts like a ZIP but does not open is cut
    // short or corrupt.
    return "the ZIP archive is truncated or damaged";
}

std::string executableDirectory()
{
    const char* base = PHYSFS_getBaseDir();
    return base != nullptr ? base : "";
}

std::string workingDirectory()
{
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
        return "./";
    std::string dir = buffer.data();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool endsWithImageExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".png";
}

void collectImages(const std::string& dir, std::vector<std::string>& out)
{
    char** names = PHYSFS_enumerateFiles(dir.c_str());
    if (names == nullptr)
        return;
    for (char** it = names; *it != nullptr; ++it) {
        const std::string path = dir.empty() ? std::string(*it) : dir + "/" + *it;
        PHYSFS_Stat st;
        if (PHYSFS_stat(path.c_str(), &st) == 0)
            continue;
        if (st.filetype == PHYSFS_FILETYPE_DIRECTORY)
            collectImages(path, out);
        else if (st.filetype == PHYSFS_FILETYPE_REGULAR && endsWithImageExtension(path))
            out.push_back(path);
    }
    PHYSFS_freeList(names);
}

} // namespace

namespace lumarack {

void setArchiveOverride(const char* path)
{
    g_hasOverride = path != nullptr;
    g_override = path != nullptr ? path : "";
}

namespace detail {

bool openArchive(const char* archiveName, std::string& problem)
{
    closeArchive();
    if (PHYSFS_isInit() == 0 && PHYSFS_init(nullptr) == 0) {
        problem = "The data archive cannot be opened: PhysFS did not start (" + physfsError() + ").";
        return false;
    }

    const std::string name = archiveName != nullptr ? archiveName : "";
    std::vector<std::string> candidates;
    if (g_hasOverride) {
        candidates.push_back(g_override);
    } else if (name.empty()) {
        problem = "No data archive was named.";
        return false;
    } else if (name.front() == '/') {
        candidates.push_back(name);
    } else {
        candidates.push_back(executableDirectory() + name);
        const std::string inWorkingDir = workingDirectory() + name;
        if (inWorkingDir != candidates.front())
            candidates.push_back(inWorkingDir);
    }

    for (const std::string& path : candidates) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        // The first one that exists is the archive: a broken file beside the
        // executable is reported rather than silently passed over.
        if (PHYSFS_mount(path.c_str(), nullptr, 0) != 0) {
            g_mountedPath = path;
            return true;
        }
        const std::string mountError = physfsError();
        if (S_ISDIR(st.st_mode))
            problem = "The data archive \"" + path + "\" could not be opened: the directory cannot be read (" +
                      mountError + ").";
        else
            problem = "The data archive \"" + path + "\" could not be opened: " + diagnose(path) + ".";
        return false;
    }

    problem = "The data archive was not found. Looked for \"" + candidates.front() + "\"";
    for (std::size_t i = 1; i < candidates.size(); ++i)
        problem += " and \"" + candidates[i] + "\"";
    problem += ".";
    return false;
}

void closeArchive()
{
    if (g_mountedPath.empty())
        return;
    PHYSFS_unmount(g_mountedPath.c_str());
    g_mountedPath.clear();
    PHYSFS_deinit();
}

std::vector<std::string> archiveImageNames()
{
    std::vector<std::string> names;
    if (!g_mountedPath.empty())
        collectImages("", names);
    return names;
}

bool archiveHasFile(const char* name)
{
    if (g_mountedPath.empty() || name == nullptr || name[0] == '\0')
        return false;
    PHYSFS_Stat st;
    return PHYSFS_stat(name, &st) != 0 && st.filetype == PHYSFS_FILETYPE_REGULAR;
}

bool readArchiveFile(const char* name, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    if (!archiveHasFile(name))
        return false;
    PHYSFS_File* file = PHYSFS_openRead(name);
    if (file == nullptr)
        return false;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    bool ok = length >= 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(length));
        ok = PHYSFS_readBytes(file, bytes.data(), static_cast<PHYSFS_uint64>(length)) == length;
    }
    PHYSFS_close(file);
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace detail
} // namespace lumarack
