// capture_manifest.h: the record written beside every capture, so that an
// archived capture says what made it and can be checked again later
// (`m3917-capture verify`): the program's version, the data's and the GL
// driver's identity, every option of the run, and the SHA-256 of each frame's
// RGB pixels as read back, before any encoding.
//
// Pure: JSON text in and out (nlohmann/json), no files, no GL. The capture
// commands fill a Manifest and write manifestText() atomically to
// manifestPathFor(); verify reads it back with parseManifest.
//
// Where it goes: NAME.manifest.json beside NAME.png, NAME.mp4, NAME.mkv or
// NAME.webm; for `frames`, manifest.json inside the frames' directory, so the
// record travels with the frames it describes.
#pragma once

#include "capture/capture_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

struct Manifest {
    std::string programVersion;
    std::string dataPath;   // as given, for the reader; not compared
    std::string dataSha256; // frame_hash.h's dataSha256
    std::string glRenderer; // glGetString(GL_RENDERER)
    std::string glVersion;  // glGetString(GL_VERSION)
    Options options;        // command, size, rate, range, low-res, aspect, lossless, chunk, out
    std::int64_t frameCount = 0;
    std::vector<std::string> frameSha256; // frame i of the range (frame: the one frame)
};

std::string manifestPathFor(const Options& options);

std::string manifestText(const Manifest& manifest);

// False with a one-line reason for text that is not a manifest of this
// format (not JSON, a field missing or of the wrong type, values out of
// range, a frame count that does not match the digests).
bool parseManifest(const std::string& text, Manifest& manifest, std::string& error);

} // namespace capture
