// pak_members.cpp: see pak_members.h.
#include "pak_members.h"

#include "content/scene_programs.h"

#include <physfs.h>

// The scene programs (in the list's order), then the images and the song.
const std::vector<std::string> kShowFiles = [] {
    std::vector<std::string> files;
    for (const content::SceneProgram& program : content::kScenePrograms)
        files.push_back(program.file);
    files.insert(files.end(), {"bg.jpg", "bg2.jpg", "bg3.jpg", "bg4.jpg", "plasma.jpg", "grid.jpg", "cells.jpg",
                               "flare.png", "fg.jpg", "song1.ogg"});
    return files;
}();

std::vector<ZipMember> readShowFiles(const std::string& archive, std::string& problem)
{
    std::vector<ZipMember> members;
    // PhysFS keeps one state for the whole process and a second PHYSFS_init fails, so later calls
    // go on with the running one.
    if (PHYSFS_isInit() == 0 && PHYSFS_init(nullptr) == 0) {
        problem = "PhysFS did not start";
        return {};
    }
    // The 0 puts this archive ahead of whatever is already mounted.
    if (PHYSFS_mount(archive.c_str(), nullptr, 0) == 0) {
        problem = archive + " does not open: " + PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        return {};
    }
    for (const std::string& name : kShowFiles) {
        PHYSFS_File* file = PHYSFS_openRead(name.c_str());
        if (file == nullptr) {
            problem = archive + " lacks " + name;
            // Drops what was read so far, so no partial list is returned; break, not return, still
            // reaches the unmount.
            members.clear();
            break;
        }
        const PHYSFS_sint64 length = PHYSFS_fileLength(file);
        // An unknown length (-1) gives an empty buffer and fails the next test; an empty member
        // reads 0 of 0 bytes and passes.
        std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        const bool ok = length >= 0 && PHYSFS_readBytes(file, bytes.data(), bytes.size()) == length;
        // Closed before the result is tested, as PhysFS does not unmount an archive with open
        // files.
        PHYSFS_close(file);
        if (!ok) {
            problem = archive + ": " + name + " does not read";
            members.clear();
            break;
        }
        members.emplace_back(name, std::move(bytes));
    }
    PHYSFS_unmount(archive.c_str());
    return members;
}
