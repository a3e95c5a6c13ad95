// frame_hash.h: SHA-256 digests for the capture manifest: of a frame's
// pixels as read back, of a file, and of the show's data (an archive file or
// a directory of files).
//
// No GL. The capture commands hash each frame on the thread that received it
// from the pixel readback; verify hashes its re-rendered frames the same way.
// Digests are lower-case hex, 64 characters. The hashing is OpenSSL's
// libcrypto (EVP), not a hand-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace capture {

// The digest of `size` bytes.
std::string sha256Hex(const void* data, std::size_t size);

// The digest of a frame as a picture holds it: RGB, rows top-down, tightly
// packed (what a PNG of the frame decodes to), computed from the window's
// bottom-up RGBA rows as they come back from GL, without a copy of the frame.
std::string frameSha256(const std::uint8_t* bottomUpRgba, int width, int height);

// The digest of the show's data at `path`. For a file (data.pak), of its
// bytes. For a directory, of every regular file below it, in byte order of
// their paths relative to it ('/' between parts): for each, the relative
// path, a NUL, the file's size in decimal, a NUL, then its bytes; so a
// renamed, moved or changed file changes the digest. False with `error` when
// something cannot be read.
bool dataSha256(const std::string& path, std::string& hex, std::string& error);

} // namespace capture
