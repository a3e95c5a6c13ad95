// SHA-256 digests of frames, files and the data: see frame_hash.h.
#include "capture/frame_hash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace capture {

namespace {

// One running digest; EVP contexts are freed with their owner.
class Sha256 {
public:
    // The context is owned before the check below, so it is freed even when the constructor
    // throws.
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available from libcrypto");
    }
    void update(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_.get(), data, size); }
    // Finishing ends the digest: call this once, with no update after it. Each byte gives two
    // digits, high half first, so 0xA7 becomes "a7" and SHA-256's 32 bytes become 64 characters.
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest, &length);
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// Adds a file's bytes to a digest already under way and leaves it open. After a failure part of
// the file may be in it, so the caller must drop the digest.
bool hashFileInto(Sha256& sha, const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and ends the loop, so gcount, not the buffer's size,
    // says what to hash: 100000 bytes go in as 65536 and then 34464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets the fail bit as well, so only bad() tells a read error from a normal
    // end.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace

std::string sha256Hex(const void* data, std::size_t size)
{
    Sha256 sha;
    sha.update(data, size);
    return sha.hex();
}

// Walks the rows from the last in memory to the first and drops alpha, reusing one row's buffer.
std::string frameSha256(const std::uint8_t* bottomUpRgba, int width, int height)
{
    Sha256 sha;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* src = bottomUpRgba + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        sha.update(row.data(), row.size());
    }
    return sha.hex();
}

// `hex` is written only on success, `error` where false is returned.
bool dataSha256(const std::string& path, std::string& hex, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
        error = "cannot read " + path + ": " + ec.message();
        return false;
    }
    Sha256 sha;
    // A single file is hashed without its name, so renaming it keeps the digest.
    if (!fs::is_directory(status)) {
        if (!hashFileInto(sha, path, error))
            return false;
        hex = sha.hex();
        return true;
    }
    std::vector<std::string> names;
    // A failed step sets `ec` and ends the loop, so the check after it catches a listing cut
    // short.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            names.push_back(fs::relative(it->path(), path).generic_string());
    if (ec) {
        error = "cannot list " + path + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified; without the sort equal data could give different digests.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string full = path + "/" + name;
        const std::string size = std::to_string(fs::file_size(full, ec));
        if (ec) {
            error = "cannot read " + full + ": " + ec.message();
            return false;
        }
        // The size ahead of the contents fixes where each file ends, so bytes moved from one file
        // to the next change the digest.
        sha.update(name.data(), name.size());
        sha.update("", 1);
        sha.update(size.data(), size.size());
        sha.update("", 1);
        if (!hashFileInto(sha, full, error))
            return false;
    }
    hex = sha.hex();
    return true;
}

} // namespace capture
