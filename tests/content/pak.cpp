/*
 * Serves the archive's names and bytes through PhysFS's process-wide search path. Both list and
 * read go through mountOnce first, so callers need no set-up, and a failed init or mount reaches
 * them as an exception.
 */
#include "pak.h"

#include <physfs.h>

#include <cstdlib>
#include <stdexcept>

namespace pak {
namespace {

void mountOnce()
{
    static bool mounted = false;
    if (mounted)
        return;
    if (!PHYSFS_init(nullptr))
        throw std::runtime_error("PHYSFS_init failed");
    if (!PHYSFS_mount(path(), "/", 0))
        throw std::runtime_error(std::string("cannot mount ") + path() + ": " +
                                 PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    mounted = true;
}

} // namespace

const char* path()
{
    return M3917_DATA_PAK;
}

std::vector<std::string> list()
{
    mountOnce();
    std::vector<std::string> names;
    char** files = PHYSFS_enumerateFiles("/");
    for (char** f = files; f && *f; ++f)
        names.emplace_back(*f);
    PHYSFS_freeList(files);
    return names;
}

std::vector<unsigned char> read(const std::string& name)
{
    mountOnce();
    std::vector<unsigned char> bytes;
    PHYSFS_File* f = PHYSFS_openRead(name.c_str());
    if (!f)
        return bytes;
    const PHYSFS_sint64 size = PHYSFS_fileLength(f);
    // A zero or unknown (-1) length leaves the vector empty and a short read clears it, so the
    // caller gets the whole file or nothing.
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        if (PHYSFS_readBytes(f, bytes.data(), static_cast<PHYSFS_uint64>(size)) != size)
            bytes.clear();
    }
    PHYSFS_close(f);
    return bytes;
}

} // namespace pak
