// The data archive: a ZIP file (read through libzip) or a directory of the
// same files, opened read-only. The name given to lrkInitEx is looked for
// beside the executable first, then in the working directory;
// setArchiveOverride names one path instead. Opening diagnoses what is wrong
// so that the box can say it.
//
// Nothing an archive states is trusted: opening lists the members once into
// a hash index (linear in the archive's size, whatever the names look like),
// members whose names could reach outside the archive (absolute, "..") and
// symbolic links are left out with one line naming them, and a member is read
// as a stream against a limit the caller gives, so a stated size of 4 GB or
// a member that inflates to gigabytes costs no more than the limit.
#include "engine/archive.h"
#include "engine/internal.h"
#include "engine/lumarack.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Longer names are not the show's and would fill a log line on their own.
constexpr std::size_t kMaxNameBytes = 1024;
// Past this many, left-out members are counted instead of named one by one.
constexpr int kMaxIgnoredLines = 10;
// Members are read in pieces of this size, never all at once by what the
// archive says they hold.
constexpr std::size_t kReadChunk = 64 * 1024;

struct Member {
    zip_uint64_t index = 0; // in the ZIP
    std::string path;       // in a directory: the file's path
};

struct Archive {
    std::string mountedPath; // empty while no archive is open
    zip_t* zip = nullptr;    // null for a directory
    std::unordered_map<std::string, Member> members;
    std::vector<std::string> names; // the members, in the archive's order
};

// The module's state. Opened and closed on the main thread; members are read
// on the main thread and on the image decoders' threads.
struct Mount {
    std::string overridePath;
    bool hasOverride = false;
    Archive archive; // the open archive, or an empty one
    // The names of which an archive must hold one at its top level; empty:
    // any file there will do.
    std::vector<std::string> requiredFiles;
    // libzip's archive is not to be read from two threads at once, and the
    // images are read on several.
    std::mutex zipLock;
};

Mount mount;

std::string executableDirectory()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "";
    std::string dir = self.parent_path().string();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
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

// A name as a log line shows it: long ones are cut, so a hostile name does
// not become a 64 kB line.
std::string shown(const std::string& name)
{
    constexpr std::size_t kShown = 120;
    if (name.size() <= kShown)
        return name;
    return name.substr(0, kShown) + "... (" + std::to_string(name.size()) + " bytes)";
}

// Why a member's name is not taken, or empty when it is a plain relative
// name. Such a member is left out; the others are not affected.
std::string nameProblem(const std::string& name)
{
    if (name.size() > kMaxNameBytes)
        return "its name is longer than " + std::to_string(kMaxNameBytes) + " bytes";
    if (name.empty())
        return "it has no name";
    if (name.front() == '/')
        return "its name is absolute";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return "its name leads out of the archive (\"..\")";
        start = end + 1;
    }
    return {};
}

// Collects the lines about left-out members, so that an archive of 200,000
// bad names logs ten lines and a count, not 200,000.
class IgnoredMembers {
public:
    explicit IgnoredMembers(const std::string& archive) : archive_(archive) {}
    void add(const std::string& name, const std::string& why)
    {
        if (++count_ <= kMaxIgnoredLines)
            lrkMsg("The data archive \"%s\": \"%s\" is ignored: %s\n", archive_.c_str(), shown(name).c_str(),
                   why.c_str());
    }
    ~IgnoredMembers()
    {
        if (count_ > kMaxIgnoredLines)
            lrkMsg("The data archive \"%s\": %d more members are ignored\n", archive_.c_str(),
                   count_ - kMaxIgnoredLines);
    }

private:
    std::string archive_;
    int count_ = 0;
};

void addMember(Archive& archive, IgnoredMembers& ignored, const std::string& name, Member member)
{
    if (const std::string why = nameProblem(name); !why.empty()) {
        ignored.add(name, why);
        return;
    }
    if (!archive.members.emplace(name, std::move(member)).second) {
        ignored.add(name, "the name is listed twice; the first one is used");
        return;
    }
    archive.names.push_back(name);
}

bool isSymlinkMember(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

std::string describeZipOpenError(int code, const std::string& path)
{
    switch (code) {
    case ZIP_ER_NOZIP: {
        // Without its end record a ZIP is not found as one; a file that
        // starts like a ZIP but has none was cut short or is corrupt.
        char head[2] = {};
        std::FILE* file = std::fopen(path.c_str(), "rb");
        const bool startsLikeZip =
            file != nullptr && std::fread(head, 1, 2, file) == 2 && head[0] == 'P' && head[1] == 'K';
        if (file != nullptr)
            std::fclose(file);
        return startsLikeZip ? "the ZIP archive is truncated or damaged" : "it is not a ZIP archive";
    }
    case ZIP_ER_MULTIDISK: return "it is one part of a ZIP archive split over several files";
    case ZIP_ER_MEMORY: return "its table of contents is too large";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return std::string("it cannot be read (") + std::strerror(errno) + ")";
    default: return "the ZIP archive is truncated or damaged";
    }
}

// Opens `path` for reading and refuses anything but a regular file. O_NONBLOCK:
// should the file have been swapped for a FIFO since it was checked, opening
// does not wait for a writer (fstat then refuses it); it is cleared again once
// the file is known to be regular. The descriptor, or -1 with `why` set.
int openRegularFile(const std::string& path, int extraFlags, struct stat& st, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
    if (fd < 0) {
        why = errno == EACCES ? "permission denied" : std::string("it cannot be read (") + std::strerror(errno) + ")";
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "it is not a regular file";
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Little-endian fields of the ZIP's records.
std::uint64_t field(const unsigned char* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

bool readAt(int fd, std::uint64_t offset, unsigned char* to, std::size_t size)
{
    return ::pread(fd, to, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// How many bytes come before the ZIP in the file: a self-extracting archive is
// a program or a script with a ZIP appended, and unless the tool that joined
// them rewrote the ZIP's offsets they still count from the ZIP's own start.
// The end record states where the central directory begins and how long it
// is; it really begins that long before the end record (or, for ZIP64, before
// the ZIP64 end record), so the difference is the prefix. 0 when there is
// none, when the offsets already count from the file's start, or when the
// file holds no end record whose central directory is where it then must be.
std::uint64_t zipPrefixLength(int fd, std::uint64_t fileSize)
{
    constexpr std::uint64_t kEndRecord = 22;
    constexpr std::uint64_t kLocator = 20; // ZIP64 end record locator
    constexpr std::uint64_t kEnd64 = 56;   // ZIP64 end record, without extensible data
    constexpr std::uint64_t kMaxComment = 0xFFFF;
    if (fileSize < kEndRecord)
        return 0;
    const std::uint64_t tailSize = std::min(fileSize, kEndRecord + kMaxComment);
    std::vector<unsigned char> tail(tailSize);
    const std::uint64_t tailStart = fileSize - tailSize;
    if (!readAt(fd, tailStart, tail.data(), tail.size()))
        return 0;
    // Searched from the end: the end record is last in a ZIP, but for its comment.
    for (std::uint64_t at = tailSize - kEndRecord + 1; at-- > 0;) {
        const unsigned char* record = tail.data() + at;
        if (field(record, 4) != 0x06054b50)
            continue;
        const std::uint64_t recordOffset = tailStart + at;
        std::uint64_t cdSize = field(record + 12, 4);
        std::uint64_t cdOffset = field(record + 16, 4);
        std::uint64_t cdEnd = recordOffset; // where the central directory must end
        // A ZIP64 archive has its own end record, and a locator, before this one.
        unsigned char locator[4];
        if (recordOffset >= kLocator + kEnd64 && readAt(fd, recordOffset - kLocator, locator, 4) &&
            field(locator, 4) == 0x07064b50) {
            unsigned char end64[kEnd64];
            cdEnd = recordOffset - kLocator - kEnd64;
            if (!readAt(fd, cdEnd, end64, sizeof end64) || field(end64, 4) != 0x06064b50)
                return 0;
            cdSize = field(end64 + 40, 8);
            cdOffset = field(end64 + 48, 8);
        }
        if (cdSize > cdEnd || cdOffset > cdEnd - cdSize)
            return 0;
        const std::uint64_t prefix = cdEnd - cdSize - cdOffset;
        unsigned char signature[4];
        if (prefix == 0 || cdSize < 4 || !readAt(fd, prefix + cdOffset, signature, 4) ||
            field(signature, 4) != 0x02014b50)
            return 0;
        return prefix;
    }
    return 0;
}

// Opens the ZIP that is `fd` from `prefix` on: libzip then sees the ZIP alone,
// with its offsets counting from where it begins. Takes the descriptor.
zip_t* openZipAfterPrefix(int fd, std::uint64_t prefix, std::uint64_t fileSize, int& error)
{
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        error = ZIP_ER_OPEN;
        return nullptr;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source =
        zip_source_filep_create(file, prefix, static_cast<zip_int64_t>(fileSize - prefix), &zipError);
    if (source == nullptr) {
        std::fclose(file);
        error = zip_error_code_zip(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (zip == nullptr) {
        zip_source_free(source); // closes the file
        error = zip_error_code_zip(&zipError);
    }
    zip_error_fini(&zipError);
    return zip;
}

// Opens `path`, a regular file, as a ZIP and lists its members. A ZIP with a
// program or script before it (a self-extracting archive) is read too.
bool openZip(const std::string& path, Archive& archive, std::string& why)
{
    struct stat st {};
    const int fd = openRegularFile(path, 0, st, why);
    if (fd < 0)
        return false;
    if (st.st_size == 0) {
        ::close(fd);
        why = "the file is empty, not a ZIP archive";
        return false;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t prefix = zipPrefixLength(fd, fileSize);
    int error = 0;
    zip_t* zip = nullptr;
    if (prefix > 0) {
        zip = openZipAfterPrefix(fd, prefix, fileSize, error);
    } else {
        zip = zip_fdopen(fd, ZIP_RDONLY, &error);
        if (zip == nullptr)
            ::close(fd);
    }
    if (zip == nullptr) {
        why = describeZipOpenError(error, path);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count <= 0) {
        zip_discard(zip);
        why = "the ZIP archive holds no files";
        return false;
    }
    archive.zip = zip;
    IgnoredMembers ignored(path);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(zip, i, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            continue;
        const std::string name = raw;
        if (!name.empty() && name.back() == '/')
            continue; // a directory entry
        if (isSymlinkMember(zip, i)) {
            ignored.add(name, "it is a symbolic link");
            continue;
        }
        Member member;
        member.index = i;
        addMember(archive, ignored, name, std::move(member));
    }
    return true;
}

// Whether an archive can hold anything of the show: the engine looks its files
// up at the top level, so it must hold one of the required files there (any
// file, when none are required).
bool holdsShowFile(const Archive& archive)
{
    if (mount.requiredFiles.empty())
        return std::any_of(archive.names.begin(), archive.names.end(),
                           [](const std::string& name) { return name.find('/') == std::string::npos; });
    return std::any_of(mount.requiredFiles.begin(), mount.requiredFiles.end(),
                       [&archive](const std::string& name) { return archive.members.count(name) != 0; });
}

bool isRequiredName(const std::string& name)
{
    return mount.requiredFiles.empty() ||
           std::find(mount.requiredFiles.begin(), mount.requiredFiles.end(), name) != mount.requiredFiles.end();
}

// Why an archive that holds none of the show's files at its top level is
// refused. `folder` is where they are instead ("show/"), when they were
// packed with their folder; `empty` when it holds no files at all.
std::string noShowFileProblem(const std::string& folder, bool empty, bool isDirectory)
{
    if (empty)
        return isDirectory ? "the directory holds no files" : "the ZIP archive holds no files";
    std::string why = "it holds none of the show's files at its top level";
    if (!folder.empty())
        return why + " (they are in \"" + shown(folder) + "\")";
    if (mount.requiredFiles.empty())
        return why;
    why += " (looked for";
    for (std::size_t i = 0; i < mount.requiredFiles.size(); ++i)
        why += (i == 0 ? " " : ", ") + mount.requiredFiles[i];
    return why + ")";
}

// The folder of the first member that is one of the show's files, or empty.
std::string showFilesFolder(const Archive& archive)
{
    for (const std::string& name : archive.names) {
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos && isRequiredName(name.substr(slash + 1)))
            return name.substr(0, slash + 1);
    }
    return {};
}

bool isRegularFileAt(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A directory is looked at for the show's files before it is listed: one such
// as / or /usr holds none of them, and listing it whole would take seconds
// and log thousands of lines first. Empty when it holds one of them; else why
// it is refused, with the folder just below where they are, if there is one.
std::string directoryWithoutShowFiles(const std::string& root)
{
    for (const std::string& name : mount.requiredFiles)
        if (isRegularFileAt(root + "/" + name))
            return {};
    // Only so many folders are looked into for the hint.
    constexpr int kMaxFoldersLookedInto = 256;
    int folders = 0;
    bool empty = true;
    std::string inFolder;
    std::error_code ec;
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && inFolder.empty(); it.increment(ec)) {
        empty = false;
        if (it->is_symlink(ec) || !it->is_directory(ec) || ++folders > kMaxFoldersLookedInto)
            continue;
        const std::string folder = it->path().filename().string();
        for (const std::string& name : mount.requiredFiles)
            if (isRegularFileAt(it->path().string() + "/" + name)) {
                inFolder = folder + "/";
                break;
            }
    }
    return noShowFileProblem(inFolder, empty, true);
}

// Lists the regular files under `root`. Symbolic links are not followed;
// subdirectories that cannot be read are passed over.
bool openDirectory(const std::string& root, Archive& archive, std::string& why)
{
    // The top itself is checked first: the iterator would pass over an
    // unreadable one in silence, as it does for folders inside.
    if (::access(root.c_str(), R_OK | X_OK) != 0) {
        why = errno == EACCES ? "permission denied"
                              : std::string("the directory cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!mount.requiredFiles.empty()) {
        why = directoryWithoutShowFiles(root);
        if (!why.empty())
            return false;
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        why = ec == std::errc::permission_denied ? "permission denied"
                                                 : "the directory cannot be read (" + ec.message() + ")";
        return false;
    }
    IgnoredMembers ignored(root);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& entry = *it;
        // Lexically: a link must be named as it stands, not as what it points to.
        const std::string name = entry.path().lexically_relative(root).generic_string();
        if (entry.is_symlink(ec)) {
            ignored.add(name, "it is a symbolic link");
            continue;
        }
        if (entry.is_directory(ec))
            continue;
        if (!entry.is_regular_file(ec)) {
            ignored.add(name, "it is not a regular file");
            continue;
        }
        Member member;
        member.path = entry.path().string();
        addMember(archive, ignored, name, std::move(member));
    }
    return true;
}

void close(Archive& archive)
{
    if (archive.zip != nullptr)
        zip_discard(archive.zip);
    archive = Archive{};
}

std::string megabytes(std::size_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string compressionName(zip_uint16_t method)
{
    switch (method) {
    case ZIP_CM_SHRINK: return "Shrink";
    case ZIP_CM_REDUCE_1:
    case ZIP_CM_REDUCE_2:
    case ZIP_CM_REDUCE_3:
    case ZIP_CM_REDUCE_4: return "Reduce";
    case ZIP_CM_IMPLODE: return "Implode";
    case ZIP_CM_DEFLATE64: return "Deflate64";
    case ZIP_CM_PKWARE_IMPLODE: return "PKWARE Implode";
    case ZIP_CM_BZIP2: return "bzip2";
    case ZIP_CM_LZMA: return "LZMA";
    case ZIP_CM_LZMA2: return "LZMA2";
    case ZIP_CM_XZ: return "XZ";
    case 93: return "Zstandard";
    case ZIP_CM_PPMD: return "PPMd";
    case ZIP_CM_WAVPACK: return "WavPack";
    default: return "method " + std::to_string(method);
    }
}

// Reads what `next` hands over, piece by piece, until it ends or the bytes
// pass `limit`. `next` answers the count read, 0 at the end, -1 on failure.
template <typename Next>
bool readStream(Next next, std::size_t limit, std::vector<unsigned char>& bytes, std::string& why)
{
    std::vector<unsigned char> chunk(kReadChunk);
    for (;;) {
        const long long got = next(chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            why = "it is too large (more than " + megabytes(limit) + ")";
            return false;
        }
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
    }
}

std::string describeReadError(zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC: return "its checksum does not match";
    case ZIP_ER_INCONS: return "its stated sizes do not match its data";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "its compressed data is corrupt";
    case ZIP_ER_EOF: return "it is cut short";
    default: return zip_error_strerror(error);
    }
}

bool readZipMember(zip_t* zip, zip_uint64_t index, std::size_t limit, std::vector<unsigned char>& bytes,
                   std::string& why)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0) {
        why = "it is damaged in the data archive";
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
        why = "it is encrypted";
        return false;
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && !zip_compression_method_supported(st.comp_method, 0)) {
        why = "it is compressed with " + compressionName(st.comp_method) + ", which cannot be read";
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (file == nullptr) {
        const int code = zip_error_code_zip(zip_get_error(zip));
        why = code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP ? "it is encrypted"
                                                                    : "it is damaged in the data archive";
        return false;
    }
    const bool ok = readStream(
        [file](unsigned char* to, std::size_t size) { return static_cast<long long>(zip_fread(file, to, size)); },
        limit, bytes, why);
    if (!ok && why.empty())
        why = "it is damaged in the data archive (" + describeReadError(zip_file_get_error(file)) + ")";
    zip_fclose(file);
    return ok;
}

bool readDirectoryMember(const std::string& path, std::size_t limit, std::vector<unsigned char>& bytes,
                         std::string& why)
{
    struct stat st {};
    const int fd = openRegularFile(path, O_NOFOLLOW, st, why);
    if (fd < 0)
        return false;
    int readErrno = 0;
    const bool ok = readStream(
        [fd, &readErrno](unsigned char* to, std::size_t size) {
            const ssize_t got = ::read(fd, to, size);
            if (got < 0)
                readErrno = errno;
            return static_cast<long long>(got);
        },
        limit, bytes, why);
    ::close(fd);
    if (!ok && why.empty())
        why = std::string("it cannot be read (") + std::strerror(readErrno) + ")";
    return ok;
}

} // namespace

namespace lumarack {

void setArchiveOverride(const char* path)
{
    mount.hasOverride = path != nullptr;
    mount.overridePath = path != nullptr ? path : "";
}

void setArchiveRequiredFiles(const std::vector<std::string>& names)
{
    mount.requiredFiles = names;
}

bool checkArchive(const char* path, std::string& problem)
{
    const bool hadOverride = mount.hasOverride;
    const std::string previous = mount.overridePath;
    setArchiveOverride(path);
    const bool opened = detail::openArchive(nullptr, problem);
    detail::closeArchive();
    mount.hasOverride = hadOverride;
    mount.overridePath = previous;
    return opened;
}

namespace detail {

bool openArchive(const char* archiveName, std::string& problem)
{
    closeArchive();
    const std::string name = archiveName != nullptr ? archiveName : "";
    std::vector<std::string> candidates;
    if (mount.hasOverride) {
        candidates.push_back(mount.overridePath);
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
        if (::stat(path.c_str(), &st) != 0) {
            // Only a path that is not there lets the next place be tried;
            // one that cannot be reached is reported as it is.
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            problem = "The data archive \"" + path + "\" could not be opened: " +
                      (errno == EACCES ? std::string("permission denied") : std::strerror(errno)) + ".";
            return false;
        }
        // The first one that exists is the archive: a broken file beside the
        // executable is reported rather than silently passed over.
        Archive archive;
        std::string why;
        bool opened = false;
        if (S_ISDIR(st.st_mode))
            opened = openDirectory(path, archive, why);
        else if (S_ISREG(st.st_mode))
            opened = openZip(path, archive, why);
        else
            why = "it is neither a regular file nor a directory";
        if (opened && !holdsShowFile(archive)) {
            why = noShowFileProblem(showFilesFolder(archive), archive.names.empty(), S_ISDIR(st.st_mode));
            opened = false;
        }
        if (!opened) {
            close(archive);
            problem = "The data archive \"" + path + "\" could not be opened: " + why + ".";
            return false;
        }
        mount.archive = std::move(archive);
        mount.archive.mountedPath = path;
        return true;
    }

    problem = "The data archive was not found. Looked for \"" + candidates.front() + "\"";
    for (std::size_t i = 1; i < candidates.size(); ++i)
        problem += " and \"" + candidates[i] + "\"";
    problem += ".";
    return false;
}

void closeArchive()
{
    close(mount.archive);
}

std::vector<std::string> archiveImageNames()
{
    std::vector<std::string> names;
    for (const std::string& name : mount.archive.names)
        if (endsWithImageExtension(name))
            names.push_back(name);
    return names;
}

bool archiveHasFile(const char* name)
{
    if (mount.archive.mountedPath.empty() || name == nullptr)
        return false;
    return mount.archive.members.count(name) != 0;
}

bool readArchiveFile(const char* name, std::size_t limit, std::vector<unsigned char>& bytes, std::string& problem)
{
    bytes.clear();
    problem.clear();
    const auto found = name != nullptr && !mount.archive.mountedPath.empty() ? mount.archive.members.find(name)
                                                                             : mount.archive.members.end();
    if (found == mount.archive.members.end()) {
        problem = "it is not in the data archive";
        return false;
    }
    bool ok = false;
    if (mount.archive.zip != nullptr) {
        const std::lock_guard<std::mutex> lock(mount.zipLock);
        ok = readZipMember(mount.archive.zip, found->second.index, limit, bytes, problem);
    } else {
        ok = readDirectoryMember(found->second.path, limit, bytes, problem);
    }
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

} // namespace detail
} // namespace lumarack
