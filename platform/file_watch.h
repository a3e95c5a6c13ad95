// file_watch.h: which files of a directory were saved, for the hot reload of
// a show played from a directory of the archive's files (m3917 --data DIR).
//
// Linux's inotify, without blocking: start() watches the directory (not its
// subdirectories); takeSaved(), called once a frame by the host, answers the
// names saved since the last call. A save is a file written and closed, or a
// file renamed or moved into the directory (how editors save atomically).
// Only names are reported: what the name is (a regular file, a FIFO, gone
// again) is for the reader to check, with platform/files.h. Main thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // False, with `problem` naming the directory and saying what is wrong,
    // when it cannot be watched.
    bool start(const std::string& directory, std::string& problem);
    bool watching() const { return fd_ >= 0; }

    // The names (within the directory) saved since the last call, each once,
    // in the order first seen. When the system dropped events (its queue ran
    // over), every file now in the directory, so that nothing saved is
    // missed. Empty when nothing was saved or nothing is watched; never waits.
    std::vector<std::string> takeSaved();

private:
    int fd_ = -1;
    std::string directory_;
};

} // namespace platform
