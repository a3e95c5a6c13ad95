// A capture's program, data and driver: see run_identity.h.
#include "capture/run_identity.h"

#include "common/version.h"
#include "capture/frame_hash.h"

#include <GL/gl.h>

#include <filesystem>

namespace capture {

namespace {

// Fills a manifest's identity fields, reading the GL strings last and storing a null one as empty
// text.
std::string glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

bool recordRunIdentity(const std::string& dataPath, Manifest& manifest, std::string& error)
{
    manifest.programVersion = kM3917Version;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(dataPath, ec);
    // Normalising works on the path's text alone and resolves no symbolic links; if no absolute
    // path can be formed, the path is recorded as given.
    manifest.dataPath = ec ? dataPath : absolute.lexically_normal().string();
    if (!dataSha256(dataPath, manifest.dataSha256, error))
        return false;
    manifest.glRenderer = glText(GL_RENDERER);
    manifest.glVersion = glText(GL_VERSION);
    return true;
}

} // namespace capture
