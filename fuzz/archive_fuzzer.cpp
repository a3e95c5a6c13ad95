// archive_fuzzer.cpp: a libFuzzer target for the data archive and everything
// the show reads from it, through the engine's own code paths.
//
// Each input is written to a file and opened as the engine opens data.pak
// (libzip, with its diagnosis of files that do not open). When it mounts,
// every .jpg and .png it holds is decoded by the decoder lrkUploadTextures
// uses (engine/image_decode), the eight programs and the song are read as the
// engine reads them, and the song is decoded by the music module's decoder
// (stb_vorbis) and analysed by its spectrum. The input itself is also handed
// to the image and the song decoders directly, so they are fuzzed without
// the ZIP in between.
//
// No window and no GL: lrkInitEx would end the process on a bad archive,
// which is right for the show but stops a fuzzer. stb_image and stb_vorbis
// are compiled into this target (stb_impl.cpp), so the fuzzer sees their
// branches; libzip is the system's library and is exercised but not guided.
#include "content/scene_programs.h"
#include "engine/archive.h"
#include "engine/image_decode.h"
#include "engine/internal.h"
#include "engine/log.h"
#include "engine/song.h"
#include "engine/spectrum.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void quiet(const char*, void*) {}

std::string inputPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/m3917-fuzz-" + std::to_string(::getpid()) + ".pak";
}

void decodeImage(const std::vector<unsigned char>& bytes)
{
    int width = 0;
    int height = 0;
    std::string error;
    std::string note;
    // A small largest side, so that the shrinking path is fuzzed too.
    lumarack::ImageLimits limits;
    limits.maxSide = 64;
    unsigned char* pixels = lumarack::decodeImage(bytes.data(), bytes.size(), limits, width, height, error, note);
    if (pixels != nullptr) {
        // Touch the last pixel: the size the decoder reports must be what it gave.
        volatile unsigned char last = pixels[static_cast<std::size_t>(width) * height * 4 - 1];
        (void)last;
        lumarack::freeImage(pixels);
    }
}

void decodeSong(const std::vector<unsigned char>& bytes)
{
    lumarack::Song song;
    std::string error;
    if (!lumarack::decodeSong(bytes.data(), bytes.size(), song, error))
        return;
    static lumarack::SpectrumAnalyzer analyser;
    float spectrum[512];
    for (std::int64_t end : {std::int64_t{0}, song.frames() / 2, song.frames() - 1})
        analyser.analyse(song.mono.data(), song.frames(), end, spectrum, 512);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lumarack::setLogSink(quiet, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> input(data, data + size);
    decodeImage(input);
    decodeSong(input);

    static const std::string path = inputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    lumarack::setArchiveOverride(path.c_str());
    std::string problem;
    if (lumarack::detail::openArchive("data.pak", problem)) {
        using namespace lumarack::detail;
        std::vector<unsigned char> bytes;
        std::string why;
        for (const std::string& name : archiveImageNames())
            if (readArchiveFile(name.c_str(), kMaxImageFileBytes, bytes, why))
                decodeImage(bytes);
        for (const content::SceneProgram& program : content::kScenePrograms)
            readArchiveFile(program.file, kMaxTextBytes, bytes, why);
        if (readArchiveFile("song1.ogg", kMaxSongBytes, bytes, why))
            decodeSong(bytes);
        lumarack::detail::closeArchive();
    }
    lumarack::setArchiveOverride(nullptr);
    return 0;
}
