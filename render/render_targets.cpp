#include "render/render_targets.h"

#include "engine/lumarack.h"
#include "render/gl_extensions.h"
#include "render/gl_startup.h"
#include "render/noise.h"
#include "render/screen_size.h"
#include "render/supersample.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

RenderTargets renderTargets;

namespace {

// Not in every glext.h: a framebuffer with one image attached twice.
constexpr GLenum kFramebufferIncompleteDuplicateAttachment = 0x8CD8;

// Applies to whichever texture is bound to the rectangle target, so callers bind theirs first.
// That target accepts neither mipmap filters nor repeating wrap modes, so linear filtering and
// clamping are set explicitly.
void setRectTextureParameters()
{
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

// The window's framebuffer, just before the targets are made: anything but
// complete means the driver cannot be trusted with framebuffer objects.
void requireCompleteWindowFramebuffer()
{
    // The query concerns the framebuffer bound at the moment, so the caller must have bound 0 for
    // this to describe the window.
    const GLenum status = GlExtensions::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return;
    if (status == GL_FRAMEBUFFER_UNSUPPORTED_EXT) {
        endStartup("GL_FRAMEBUFFER_UNSUPPORTED_EXT! \n\nYour GFX cards current drivers do not "
                   "support\nFrameBufferObjects extension. Please, upgrade your graphics card "
                   "drivers.",
                   "ERROR", platform::BoxIcon::Warning, 1);
    }
    // No box here, but the log has to say why the show never started.
    lrkMsg("RenderTargets::init(): window framebuffer status 0x%04X (%s), not complete; "
           "ending\n",
           status, framebufferStatusName(status));
    platform::exitProcess(1);
}

} // namespace

// Returns string literals and never null, so the result can go straight into a log format and
// needs no freeing.
const char* framebufferStatusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT: return "GL_FRAMEBUFFER_COMPLETE_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
    case kFramebufferIncompleteDuplicateAttachment: return "GL_FRAMEBUFFER_INCOMPLETE_DUPLICATE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: return "GL_FRAMEBUFFER_UNSUPPORTED_EXT";
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case 0: return "no status, the query failed";
    default: return "unknown status";
    }
}

void RenderTargets::init()
{
    // Every call below goes through a slot the GL start-up fills; without it
    // the first one would jump through a null pointer.
    if (!glStarted()) {
        lrkMsg("RenderTargets::init(): called before the GL start-up (startGl)\n");
        std::abort();
    }
    // From here on a failure ends the process without any release.
    initialised = true;
    createTargets();
}

void RenderTargets::createTargets()
{
    const int width = screenWidth();
    const int height = screenHeight();
    const TargetSizes sizes = targetSizes(width, height);

    GlExtensions::glGenFramebuffersEXT(1, &screenFramebuffer);
    GlExtensions::glGenFramebuffersEXT(1, &smallScreenFramebuffer);
    GlExtensions::glGenRenderbuffersEXT(1, &screenDepthBuffer);
    GlExtensions::glGenRenderbuffersEXT(1, &smallScreenDepthBuffer);

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

    GlExtensions::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, smallScreenDepthBuffer);
    GlExtensions::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, sizes.smallWidth,
                                           sizes.smallHeight);
    GlExtensions::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, screenDepthBuffer);
    GlExtensions::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);

    requireCompleteWindowFramebuffer();

    createRectTexture(screenTexture, width, height);
    createRectTexture(smallScreenTexture, sizes.smallWidth, sizes.smallHeight);
    createNoiseTextures();
    createBlankDetailTexture();

    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void RenderTargets::createBlankDetailTexture()
{
    // Made as the engine makes the archive's images (engine/textures.cpp),
    // two levels so that it has a chain as they do: 2 x 2 and 1 x 1.
    const unsigned char black[2 * 2 * 4] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    GLint previousBinding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousBinding);
    glGenTextures(1, &blankDetailTexture);
    glBindTexture(GL_TEXTURE_2D, blankDetailTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousBinding));
}

void RenderTargets::createNoiseTextures()
{
    // noiseBufferSize counts three bytes per pixel, hence the division by 3 below: a 1366 x 768
    // screen gives 1024 x 576 texels, 1769472 / 3 = 589824 bytes.
    const TargetSizes sizes = targetSizes(screenWidth(), screenHeight());
    // One buffer for all 25; each texture gets fresh values.
    std::vector<unsigned char> pixels(noiseBufferSize(sizes.noiseWidth, sizes.noiseHeight) / 3);

    // One byte per texel: the noise is grey, and stored as luminance it reads
    // back and samples exactly as an RGB texture with three equal channels
    // (L, L, L, 1) at a third of the memory (about 30 MB instead of 117 MB at
    // 1920 x 1080 for the 25). Rows of one byte per pixel are rarely a
    // multiple of 4 bytes, so the upload reads them byte-aligned; the
    // engine's setting is put back afterwards.
    GLint previousAlignment = 4;
    // With an alignment of 4, a 1050 texel row (screen width 1400) would be read as 1052 bytes.
    // Every row would then start 2 bytes further off, and the last ones would be read past the end
    // of the buffer.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 25 x NW x NH draws (29 million at 1920 x 1080) are the bulk of making
    // the targets; several threads share each picture.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // The thread count is at least 1 even where hardware_concurrency reports 0 for unknown. It
    // affects only the speed: the banded fill gives the same bytes for any number of threads.
    for (GLuint& name : noiseTextures) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
        setRectTextureParameters();
        if (fillNoise)
            fillGreyNoiseInBands(pixels.data(), sizes.noiseWidth, sizes.noiseHeight, noiseGenerator, threads);
        // glTexImage2D has taken its copy of the pixels when it returns, so the same buffer can be
        // refilled for the next texture.
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_LUMINANCE8, sizes.noiseWidth, sizes.noiseHeight, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, pixels.data());
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

// Writes the new name through the reference, so the caller's member receives it, and leaves the
// texture bound to the rectangle target.
void RenderTargets::createRectTexture(GLuint& name, int width, int height)
{
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    setRectTextureParameters();
    // The null pointer allocates storage without filling it: the contents are undefined until
    // something is drawn or copied in. The internal format 4 is the old GL form for four
    // components, RGBA.
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// One framebuffer serves any number of textures, since the attachment is replaced on each call.
// The texture must be a rectangle texture of the full screen size, to match the depth buffer. The
// framebuffer is bound first because both attach calls act on the one that is bound.
void RenderTargets::bindScreenFBO(GLuint texture)
{
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, screenFramebuffer);
    GlExtensions::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                                            texture, 0);
    GlExtensions::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                               screenDepthBuffer);
    // Has to follow both attachments, as completeness depends on the whole set.
    checkFramebufferStatus("bindScreenFBO");
    // The viewport belongs to the context and not to the framebuffer, so binding alone would keep
    // the previous target's area.
    glViewport(0, 0, screenWidth(), screenHeight());
}

// Works as bindScreenFBO does, for a texture of half the screen's width and height. The sizes are
// computed again from the current screen size, so they match the depth storage only while that is
// the size init saw.
void RenderTargets::bindSmallScreenFBO(GLuint texture)
{
    const TargetSizes sizes = targetSizes(screenWidth(), screenHeight());
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, smallScreenFramebuffer);
    GlExtensions::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                                            texture, 0);
    GlExtensions::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                               smallScreenDepthBuffer);
    checkFramebufferStatus("bindSmallScreenFBO");
    glViewport(0, 0, sizes.smallWidth, sizes.smallHeight);
}

void RenderTargets::bindWindowFramebuffer()
{
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameFramebuffer());
    lrkResetViewport();
}

// Examines the framebuffer bound at the moment. An unsupported combination ends the process; any
// other incomplete status is only logged, and the caller carries on with that framebuffer still
// bound. The label tells the log and the box which bind was at work.
void RenderTargets::checkFramebufferStatus(const char* label)
{
    const GLenum status = GlExtensions::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT: return;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        lrkMsg("%s: GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT - Framebuffer incomplete,incomplete "
               "attachment\n",
               label);
        return;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
        lrkMsg("%s: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT - Framebuffer "
               "incomplete,missing attachment\n",
               label);
        return;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        lrkMsg("%s: GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT - Framebuffer incomplete,attached "
               "images must have same dimensions\n",
               label);
        return;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        lrkMsg("%s: GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT - Framebuffer incomplete,attached "
               "images must have same format\n",
               label);
        return;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
        lrkMsg("%s: GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT - Framebuffer incomplete,missing "
               "draw buffer\n",
               label);
        return;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
        lrkMsg("%s: GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT - Framebuffer incomplete,missing "
               "read buffer\n",
               label);
        return;
    // The only case that leaves the switch instead of returning, and so the only one to reach the
    // fatal box below.
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT: break;
    default: lrkMsg("%s: UNRESOLVED FRAMEBUFFER ERROR - Check ext loading\n", label); return;
    }

    lrkMsg("%s: GL_FRAMEBUFFER_UNSUPPORTED_EXT - Framebuffer not supported\n", label);
    // The label makes the text longer than any fixed buffer would safely hold.
    const char* format = "GL_FRAMEBUFFER_UNSUPPORTED_EXT! \n\nYour GFX cards current drivers do not support "
                         "FrameBufferObjects extension. \nPlease, upgrade your graphics card drivers.\nIf newest "
                         "drivers won't help you need to use other graphics cards.\n\nDebug info: '%s'";
    const char* shownLabel = label != nullptr ? label : "";
    // With a null buffer and size 0, snprintf writes nothing and returns the length needed,
    // without the terminator. The second call passes size() + 1 because the string keeps room for
    // a final zero after its characters, and that is where snprintf puts its own.
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, shownLabel)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, shownLabel);
    endStartup(text.c_str(), "ERROR", platform::BoxIcon::Warning, 1);
}

void RenderTargets::release()
{
    if (!initialised)
        return;
    releaseSupersample();
    GlExtensions::glDeleteFramebuffersEXT(1, &screenFramebuffer);
    GlExtensions::glDeleteFramebuffersEXT(1, &smallScreenFramebuffer);
    GlExtensions::glDeleteRenderbuffersEXT(1, &screenDepthBuffer);
    GlExtensions::glDeleteRenderbuffersEXT(1, &smallScreenDepthBuffer);
    // Deleted names may be handed out again; a second release must not
    // delete someone else's objects.
    screenFramebuffer = 0;
    smallScreenFramebuffer = 0;
    screenDepthBuffer = 0;
    smallScreenDepthBuffer = 0;
}
