// Safe opening of the programs' own files: see files.h.
#include "platform/files.h"
#include "common/terminal_text.h"
#include "platform/held_temporaries.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A path in a problem's line: it comes from the environment or the command
// line, so it is escaped (a control character in it would reach the terminal
// raw on the lines printed before the log can take them) and cut only past
// the longest path that can name a file.
std::string quoted(const std::string& path)
{
    return terminal_text::quotePath(path);
}

std::string systemProblem(const std::string& what, const std::string& path, int error)
{
    return what + " " + quoted(path) + ": " + std::strerror(error);
}

const char* kindName(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a regular file";
}

std::string notRegular(const std::string& path, mode_t mode, const char* consequence)
{
    std::string text = quoted(path) + " is " + kindName(mode);
    if (!S_ISLNK(mode) && (S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISDIR(mode) || S_ISSOCK(mode)))
        text += ", not a regular file";
    return text + "; " + consequence;
}

// Why opening `path` failed with `error`: what is there when it is not a
// regular file (a FIFO without a reader, a directory, a link), else the
// system's reason.
std::string openProblem(const std::string& what, const std::string& path, int error, const char* consequence)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegular(path, st.st_mode, consequence);
    return systemProblem(what, path, error);
}

void clearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Six random letters or digits for a temporary name.
std::string randomSuffix()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy to be had: the process, the clock and a count still
        // differ between tries, and O_EXCL keeps a clash harmless.
        static std::atomic<unsigned long> count{0};
        const unsigned long seed = (static_cast<unsigned long>(::getpid()) << 20) ^
                                   static_cast<unsigned long>(std::time(nullptr)) ^ (count++ * 2654435761UL);
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (i * 6));
    }
    std::string suffix;
    for (unsigned char r : random)
        suffix += kLetters[r % (sizeof kLetters - 1)];
    return suffix;
}

void syncDirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& problem)
{
    text.clear();
    problem.clear();
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
    // fstat then refuses it. O_NOCTTY: a terminal never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        problem = systemProblem("cannot read", path, errno);
        return ReadResult::Refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = systemProblem("cannot read", path, errno);
        ::close(fd);
        return ReadResult::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = notRegular(path, st.st_mode, "not read");
        ::close(fd);
        return ReadResult::Refused;
    }
    const auto tooLarge = [&](unsigned long long size) {
        return quoted(path) + " holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
               " a file of its kind may; not read";
    };
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        problem = tooLarge(static_cast<unsigned long long>(st.st_size));
        ::close(fd);
        return ReadResult::Refused;
    }
    clearNonBlocking(fd);
    // The stated size is only a hint: the file may grow while it is read,
    // so the cap holds for what is read as well.
    text.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = systemProblem("cannot read", path, errno);
            ::close(fd);
            text.clear();
            return ReadResult::Refused;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes) {
        problem = tooLarge(got);
        text.clear();
        return ReadResult::Refused;
    }
    text.resize(got);
    text.shrink_to_fit();
    return ReadResult::Read;
}

int openRegularForAppend(const std::string& path, mode_t mode, std::string& problem)
{
    problem.clear();
    // O_NOFOLLOW: the file is the program's own; a link there would have it
    // write wherever the link points.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, mode);
    if (fd < 0) {
        problem = openProblem("cannot write", path, errno, "not written");
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = notRegular(path, st.st_mode, "not written");
        ::close(fd);
        return -1;
    }
    // A file the program appends to is its own and has only the name it made.
    // A second name (a hard link to a file of the user's, which O_NOFOLLOW
    // cannot see) would have the program's lines added to that file.
    if (st.st_nlink > 1) {
        problem = quoted(path) + " has other names (hard links to it); not written";
        ::close(fd);
        return -1;
    }
    clearNonBlocking(fd);
    return fd;
}

bool createTemporaryBeside(const std::string& target, mode_t mode, std::string& temp, int& fd, std::string& problem)
{
    // Beside the target, so that the rename stays on one file system; under
    // a short name of its own, so that a target whose name is as long as
    // names may be still gets one.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = dir + ".m3917-" + randomSuffix();
        // O_EXCL with O_CREAT: made new, never an existing file and never
        // through a link; the umask applies to `mode` as for any new file.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            temp = name;
            holdTemporary(temp);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    problem = systemProblem("cannot create a file in", dir.empty() ? std::string(".") : dir, errno);
    fd = -1;
    return false;
}

std::string replaceProblem(const std::string& target)
{
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (!S_ISLNK(st.st_mode))
        return notRegular(target, st.st_mode, "not replaced");
    // A link is replaced itself, but not one that stands for a device or a
    // FIFO (/dev/stdout, say): whoever gave it meant the thing, not a file.
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return quoted(target) + " is a link to " + kindName(st.st_mode) + ", not to a regular file; not replaced";
}

bool replaceWithTemporary(const std::string& temp, const std::string& target, std::string& problem)
{
    problem = replaceProblem(target);
    if (problem.empty() && ::rename(temp.c_str(), target.c_str()) == 0) {
        releaseTemporary(temp);
        return true;
    }
    if (problem.empty())
        problem = systemProblem("cannot replace", target, errno);
    discardTemporary(temp);
    return false;
}

namespace {

// Writes `size` bytes at `data` into a new temporary beside `path`; on
// failure nothing is left.
bool writeTemporary(const std::string& path, const void* data, std::size_t size, const ReplaceOptions& options,
                    std::string& temp, std::string& problem)
{
    int fd = -1;
    if (!createTemporaryBeside(path, options.mode, temp, fd, problem))
        return false;
    bool written = writeAll(fd, data, size) && (!options.durable || ::fsync(fd) == 0);
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        problem = systemProblem("cannot write", path, error);
        discardTemporary(temp);
        return false;
    }
    return true;
}

} // namespace

bool replaceFile(const std::string& path, const void* data, std::size_t size, const ReplaceOptions& options,
                 std::string& problem)
{
    problem = replaceProblem(path);
    if (!problem.empty())
        return false;
    std::string temp;
    if (!writeTemporary(path, data, size, options, temp, problem))
        return false;
    if (!replaceWithTemporary(temp, path, problem))
        return false;
    if (options.durable)
        syncDirectoryOf(path);
    return true;
}

bool replaceFiles(const std::vector<FileContent>& files, const ReplaceOptions& options, std::string& problem)
{
    for (const FileContent& file : files) {
        problem = replaceProblem(file.path);
        if (!problem.empty())
            return false;
    }
    std::vector<std::string> temps;
    for (const FileContent& file : files) {
        std::string temp;
        if (!writeTemporary(file.path, file.data.data(), file.data.size(), options, temp, problem)) {
            for (const std::string& made : temps)
                discardTemporary(made);
            return false;
        }
        temps.push_back(temp);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (replaceWithTemporary(temps[i], files[i].path, problem)) {
            if (options.durable)
                syncDirectoryOf(files[i].path);
            continue;
        }
        for (std::size_t j = i + 1; j < files.size(); ++j)
            discardTemporary(temps[j]);
        for (std::size_t j = 0; j < i; ++j)
            ::unlink(files[j].path.c_str());
        return false;
    }
    return true;
}

} // namespace platform
