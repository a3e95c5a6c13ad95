// file_watch.cpp: see file_watch.h.
#include "platform/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

// Turns the events queued on one inotify descriptor into a list of distinct names. start() stores
// the descriptor only once the directory's watch is in place, so a non-negative fd_ means
// watching; takeSaved() then drains the queue, and lists the directory itself if events were lost.
FileWatch::~FileWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileWatch::start(const std::string& directory, std::string& problem)
{
    // A restart drops the old watch and its unread events first, so if it then fails, nothing is
    // watched.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        problem = std::string("the files cannot be watched: ") + std::strerror(errno);
        return false;
    }
    // IN_ONLYDIR: a name that is not a directory is refused, not watched.
    if (::inotify_add_watch(fd, directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        // Built before the close, which could change errno.
        problem = "\"" + directory + "\" cannot be watched: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    directory_ = directory;
    return true;
}

std::vector<std::string> FileWatch::takeSaved()
{
    std::vector<std::string> names;
    if (fd_ < 0)
        return names;
    bool overflowed = false;
    // Aligned as the kernel writes whole events into it.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more waiting (or an error: try next time)
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: a 16-byte header, then len bytes of name. With len 16, an
            // event at 0 puts the next at 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Tested before the name, since an overflow event carries none.
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                overflowed = true;
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR) != 0)
                continue;
            // len includes the padding NULs, so the name ends at the first one.
            const std::string name(event->name, strnlen(event->name, event->len));
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    if (overflowed) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
            std::error_code kind;
            const std::string name = entry.path().filename().string();
            // An entry whose type cannot be read counts as no directory and is listed.
            if (!entry.is_directory(kind) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

} // namespace platform
