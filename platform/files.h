// files.h: opening the files the programs keep (settings, log, stamps,
// captured pictures) so that no file can stall, flood or redirect them.
//
// - Reading takes only a regular file, refused at once otherwise: a FIFO is
//   opened without waiting for a writer, a device or directory is never read.
//   Each caller gives a size cap suited to what the file holds; a larger file
//   is refused, not read.
// - Appending (the log) takes only a regular file, never through a symbolic
//   link, with the same refusal for a FIFO or device.
// - Replacing writes a temporary file made new beside the target under a
//   short name (O_CREAT|O_EXCL through mkstemp, so no link is followed and no
//   name limit is reached that the target itself keeps), then renames it over
//   the target. On any failure the temporary file is removed: the target is
//   then the old one or the new one, never half of one, and nothing is left
//   behind. A target that is a FIFO, a device or a directory is not replaced.
//
// Problems come back as one line naming the file and saying what is wrong.
// Called by the engine's log, the settings file, the shader cache's stamp and
// the capture tool, whenever they read or write one of their files.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

enum class ReadResult {
    Read,    // `text` holds the whole file
    Missing, // no such file (nor its directory): not a problem
    Refused, // not read; `problem` says why
};

// Writes all `size` bytes at `data` to `fd`, going on after a signal and a
// short write; false (errno set) when the descriptor takes no more.
bool writeAll(int fd, const void* data, std::size_t size);

// Reads the regular file `path` whole when it holds at most `maxBytes`.
ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& problem);

// Opens `path` for appending, made with `mode` (less the umask) when missing.
// -1 with `problem` set when it is not a regular file or cannot be opened.
int openRegularForAppend(const std::string& path, mode_t mode, std::string& problem);

// Options for replacing a file.
struct ReplaceOptions {
    mode_t mode = 0600;   // the new file's permissions (less the umask)
    bool durable = false; // fsync before the rename: the file outlives a crash
};

// Makes an empty file with a fresh short name beside `target`, created new
// (never an existing file or a link), and answers its name and descriptor.
bool createTemporaryBeside(const std::string& target, mode_t mode, std::string& temp, int& fd, std::string& problem);

// Empty when `target` is missing, a regular file or a symbolic link to one or
// to nothing (the link itself is replaced, never the file it names);
// otherwise why it may not be replaced.
std::string replaceProblem(const std::string& target);

// Renames `temp` over `target` once replaceProblem allows it; removes `temp`
// on failure.
bool replaceWithTemporary(const std::string& temp, const std::string& target, std::string& problem);

// Replaces `path` with `size` bytes at `data`, as above.
bool replaceFile(const std::string& path, const void* data, std::size_t size, const ReplaceOptions& options,
                 std::string& problem);

// One file of a set that belongs together (a report and its table).
struct FileContent {
    std::string path;
    std::string data;
};

// Replaces every file of `files` or, as far as the system allows, none: each
// is checked and written to its temporary first, and only when all are
// written are they renamed into place. Should a rename still fail, the files
// of the set already put in place are removed, so that no new file is left
// beside an old one it does not match.
bool replaceFiles(const std::vector<FileContent>& files, const ReplaceOptions& options, std::string& problem);

} // namespace platform
