// The archive's images as GL textures. lrkUploadTextures decodes every .jpg and
// .png and builds its mipmaps (on several threads; the GL upload stays on the
// caller's thread, which owns the context) into GL_TEXTURE_2D, RGBA8,
// mipmapped, linear filtering, GL_REPEAT. Row 0 of a texture is the image's
// top row, so t = 0 is the top edge. Texture objects are never freed: callers
// keep the pointers.
#include "engine/image_decode.h"
#include "engine/mip_chain.h"
#include "engine/image_reload.h"
#include "engine/texture_choice.h"
#include "engine/internal.h"
#include "common/worker_threads.h"
#include "engine/lumarack.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using QUILLBAR_LUMARACK::Texture;

struct Decoded {
    std::string name;
    lumarack::ImageLimits limits;
    unsigned char* pixels = nullptr; // RGBA, freed with lumarack::freeImage
    int width = 0;
    int height = 0;
    std::vector<lumarack::MipLevel> smallerLevels; // mipmap levels 1 and on
    std::string error;
    std::string note;        // how it was shrunk to fit, if it was
    bool unreadable = false; // the archive did not give its bytes
};

// All images together may hold this many pixels: three times the show's
// nine, and with the mipmaps still under 200 MB of texture memory, so that an
// archive of a thousand small files that each say 2048 x 2048 does not take
// gigabytes. What the decoders hold at once is bounded by it too.
constexpr long long kMaxPixelsInAll = 32LL * 1024 * 1024;

// Everything but pixelsLeft is touched on the GL thread only; pixelsLeft is
// taken from by the decoding threads.
struct Textures {
    std::map<std::string, std::unique_ptr<Texture>> byName;
    std::set<std::string> reported; // names already logged as missing or broken
    std::vector<std::unique_ptr<Texture>> retired;
    Texture white; // the answer for every missing name
    std::atomic<long long> pixelsLeft{kMaxPixelsInAll};
    std::optional<std::set<std::string>> only; // uploadOnlyImages
    // Images decoded while the window opens (startImagePrefetch), handed to
    // the next lrkUploadTextures. Touched by the main thread only while
    // `prefetcher` is not running.
    std::thread prefetcher;
    std::vector<Decoded> prefetched;
    std::exception_ptr prefetchFailure; // what the prefetcher threw (out of memory)
};

Textures textures;

void decode(Decoded& d)
{
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!lumarack::detail::readArchiveFile(d.name.c_str(), lumarack::detail::kMaxImageFileBytes, bytes, problem)) {
        d.error = problem;
        d.unreadable = true;
        return;
    }
    int width = 0;
    int height = 0;
    if (lumarack::statedImageSize(bytes.data(), bytes.size(), width, height) &&
        static_cast<long long>(width) * height <= d.limits.maxPixels) {
        const long long pixels = static_cast<long long>(width) * height;
        if (textures.pixelsLeft.fetch_sub(pixels) < pixels) {
            textures.pixelsLeft += pixels;
            d.error = "with its " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels the images would hold more than the " + std::to_string(kMaxPixelsInAll) +
                      " all textures may have";
            return;
        }
    }
    d.pixels = lumarack::decodeImage(bytes.data(), bytes.size(), d.limits, d.width, d.height, d.error, d.note);
    if (d.pixels != nullptr)
        d.smallerLevels = lumarack::smallerMipLevels(d.pixels, d.width, d.height);
}

GLuint uploadRgba(const unsigned char* pixels, int width, int height,
                  const std::vector<lumarack::MipLevel>& smallerLevels = {})
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (std::size_t i = 0; i < smallerLevels.size(); ++i) {
        const lumarack::MipLevel& level = smallerLevels[i];
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), GL_RGBA8, level.width, level.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, level.rgba.data());
    }
    // Without its whole chain the texture would read as black through its
    // mipmap filter; one that could not be built is sampled from level 0.
    if (smallerLevels.empty() && (width > 1 || height > 1))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

void store(Decoded& d)
{
    if (d.pixels == nullptr) {
        if (textures.reported.insert(d.name).second)
            lrkMsg(d.unreadable ? "lrkUploadTextures(): \"%s\" cannot be read: %s; it reads as missing\n"
                                : "lrkUploadTextures(): \"%s\" could not be decoded (%s); it reads as missing\n",
                   d.name.c_str(), d.error.c_str());
        return;
    }
    if (!d.note.empty())
        lrkMsg("lrkUploadTextures(): \"%s\": %s\n", d.name.c_str(), d.note.c_str());
    const GLuint id = uploadRgba(d.pixels, d.width, d.height, d.smallerLevels);
    lumarack::freeImage(d.pixels);
    d.pixels = nullptr;
    d.smallerLevels.clear();
    textures.byName[d.name] = std::make_unique<Texture>(id, d.width, d.height);
}

void decodeAll(std::vector<Decoded>& work)
{
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = std::min<unsigned>({hw, 8u, static_cast<unsigned>(work.size())});
    if (threads <= 1) {
        for (Decoded& d : work)
            decode(d);
        return;
    }
    std::atomic<std::size_t> next{0};
    // Out of memory or threads: thrown here once every decoder has stopped.
    WorkerThreads pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.start([&] {
            for (std::size_t k = next++; k < work.size(); k = next++)
                decode(work[k]);
        });
    pool.joinAll();
}

// The archive's images that have no texture yet and are not known to be
// broken, as work for the decoders.
std::vector<Decoded> imagesToDecode(const lumarack::ImageLimits& limits)
{
    std::vector<Decoded> work;
    for (const std::string& name : lumarack::detail::archiveImageNames()) {
        if (textures.byName.count(name) != 0 || textures.reported.count(name) != 0)
            continue;
        if (textures.only && textures.only->count(name) == 0)
            continue;
        Decoded d;
        d.name = name;
        d.limits = limits;
        work.push_back(std::move(d));
    }
    return work;
}

// What the prefetch decoded, once it has finished; empty when none ran.
void freeDecoded(std::vector<Decoded>& work)
{
    for (Decoded& d : work) {
        lumarack::freeImage(d.pixels);
        d.pixels = nullptr;
    }
    work.clear();
}

// The prefetched images; what the prefetcher threw is thrown here, on the
// main thread.
std::vector<Decoded> takePrefetched()
{
    if (textures.prefetcher.joinable())
        textures.prefetcher.join();
    std::vector<Decoded> taken = std::exchange(textures.prefetched, {});
    if (const std::exception_ptr failure = std::exchange(textures.prefetchFailure, nullptr)) {
        freeDecoded(taken);
        std::rethrow_exception(failure);
    }
    return taken;
}

// The prefetched images that fit the driver, and those still to decode.
std::vector<Decoded> imagesToStore(const lumarack::ImageLimits& limits)
{
    std::vector<Decoded> wanted = imagesToDecode(limits);
    std::set<std::string> names;
    for (const Decoded& d : wanted)
        names.insert(d.name);
    // Kept: what is still wanted (the choice of images may have changed
    // since) and fits the driver; an image too wide for it is decoded again.
    std::vector<Decoded> ready;
    for (Decoded& d : takePrefetched()) {
        const bool fits = d.width <= limits.maxSide && d.height <= limits.maxSide;
        if (names.count(d.name) != 0 && fits) {
            names.erase(d.name);
            ready.push_back(std::move(d));
            continue;
        }
        if (d.pixels != nullptr)
            textures.pixelsLeft += static_cast<long long>(d.width) * d.height;
        lumarack::freeImage(d.pixels);
    }
    std::vector<Decoded> redo;
    for (Decoded& d : wanted) {
        if (names.count(d.name) != 0)
            redo.push_back(std::move(d));
    }
    decodeAll(redo);
    for (Decoded& d : redo)
        ready.push_back(std::move(d));
    return ready;
}

Texture* whiteTexture()
{
    if (textures.white.getID() == 0 && lumarack::detail::glReady()) {
        const unsigned char white[4] = {255, 255, 255, 255};
        textures.white = Texture(uploadRgba(white, 1, 1), 1, 1);
    }
    return &textures.white;
}

} // namespace

namespace lumarack::detail {
void startImagePrefetch()
{
    if (textures.prefetcher.joinable())
        return;
    // A process that ends without lrkShutDown must not leave the thread
    // running into the destruction of what it reads: it is waited for first
    // (a handler registered now runs before the statics built earlier go).
    static const bool waitedForAtExit = std::atexit([] { stopImagePrefetch(); }) == 0;
    (void)waitedForAtExit;
    // The driver's largest texture side is not known before the context is;
    // an image wider than it is decoded again at the upload.
    textures.prefetched = imagesToDecode(lumarack::ImageLimits{});
    textures.prefetchFailure = nullptr;
    textures.prefetcher = std::thread([] {
        try {
            decodeAll(textures.prefetched);
        } catch (...) {
            textures.prefetchFailure = std::current_exception();
        }
    });
}

// Nobody waits for the images any more: a failure goes with them.
void stopImagePrefetch()
{
    if (textures.prefetcher.joinable())
        textures.prefetcher.join();
    textures.prefetchFailure = nullptr;
    freeDecoded(textures.prefetched);
}

void releaseTextures()
{
    stopImagePrefetch();
    const bool gl = glReady();
    for (auto& entry : textures.byName) {
        GLuint id = entry.second->getID();
        if (gl && id != 0)
            glDeleteTextures(1, &id);
        textures.retired.push_back(std::move(entry.second));
    }
    textures.byName.clear();
    textures.reported.clear();
    textures.pixelsLeft = kMaxPixelsInAll;
    GLuint white = textures.white.getID();
    if (gl && white != 0)
        glDeleteTextures(1, &white);
    textures.white = Texture();
}
} // namespace lumarack::detail

namespace lumarack {
void uploadOnlyImages(std::optional<std::set<std::string>> names)
{
    textures.only = std::move(names);
}
} // namespace lumarack

namespace lumarack {
bool reloadImage(const std::string& name, std::string& problem)
{
    const auto found = textures.byName.find(name);
    if (found == textures.byName.end()) {
        problem = "\"" + name + "\" is not one of the show's images";
        return false;
    }
    Texture& texture = *found->second;
    Decoded d;
    d.name = name;
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (maxSide > 0)
        d.limits.maxSide = maxSide;
    // The old picture's share of the images' pixel budget is the new one's.
    const long long oldPixels = static_cast<long long>(texture.width()) * texture.height();
    textures.pixelsLeft += oldPixels;
    decode(d);
    if (d.pixels == nullptr) {
        textures.pixelsLeft -= oldPixels;
        problem = d.error;
        return false;
    }
    if (!d.note.empty())
        lrkMsg("reloadImage(): \"%s\": %s\n", name.c_str(), d.note.c_str());
    // Made while the old name is still held, so the new name differs.
    const GLuint id = uploadRgba(d.pixels, d.width, d.height, d.smallerLevels);
    lumarack::freeImage(d.pixels);
    GLuint old = texture.getID();
    texture = Texture(id, d.width, d.height);
    if (old != 0)
        glDeleteTextures(1, &old);
    return true;
}
} // namespace lumarack

extern "C" void lrkUploadTextures()
{
    if (!lumarack::detail::glReady()) {
        lrkMsg("lrkUploadTextures(): no GL context (lrkInitEx has not run); nothing uploaded\n");
        return;
    }
    // An image larger than the driver takes would raise GL_INVALID_VALUE and
    // leave its texture empty; it is shrunk to fit instead.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    lumarack::ImageLimits limits;
    if (maxSide > 0)
        limits.maxSide = maxSide;
    std::vector<Decoded> work = imagesToStore(limits);
    for (Decoded& d : work)
        store(d);
}

extern "C" QUILLBAR_LUMARACK::Texture* lrkGetTexture(const char* name)
{
    const std::string key = name != nullptr ? name : "";
    if (auto it = textures.byName.find(key); it != textures.byName.end())
        return it->second.get();
    if (textures.reported.insert(key).second)
        lrkMsg("lrkGetTexture(): \"%s\" is not an image of the data archive; using a white texture\n", key.c_str());
    return whiteTexture();
}
