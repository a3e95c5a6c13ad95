// Frame readback through two pixel-buffer objects: see pixel_readback.h.
#include "tools/pixel_readback.h"

#include "platform/platform.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace capture {

namespace {

struct BufferCalls {
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLMAPBUFFERPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

BufferCalls gl;

template <typename F>
bool lookUp(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(platform::getGlProcAddress(name));
    return slot != nullptr;
}

// The picture the viewer sees: the window's own framebuffer, back buffer (the
// frame is read before any swap).
void selectWindowForReading()
{
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

} // namespace

bool PixelReadback::init(int width, int height, std::string& error)
{
    width_ = width;
    height_ = height;
    if (!lookUp(gl.genBuffers, "glGenBuffers") || !lookUp(gl.deleteBuffers, "glDeleteBuffers") ||
        !lookUp(gl.bindBuffer, "glBindBuffer") || !lookUp(gl.bufferData, "glBufferData") ||
        !lookUp(gl.mapBuffer, "glMapBuffer") || !lookUp(gl.unmapBuffer, "glUnmapBuffer") ||
        !lookUp(gl.bindFramebuffer, "glBindFramebuffer") || !lookUp(gl.genFramebuffers, "glGenFramebuffers") ||
        !lookUp(gl.deleteFramebuffers, "glDeleteFramebuffers") || !lookUp(gl.genRenderbuffers, "glGenRenderbuffers") ||
        !lookUp(gl.deleteRenderbuffers, "glDeleteRenderbuffers") ||
        !lookUp(gl.bindRenderbuffer, "glBindRenderbuffer") ||
        !lookUp(gl.renderbufferStorage, "glRenderbufferStorage") ||
        !lookUp(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer") ||
        !lookUp(gl.blitFramebuffer, "glBlitFramebuffer")) {
        error = "this OpenGL lacks pixel-buffer or framebuffer objects (glGenBuffers, glMapBuffer, glBlitFramebuffer)";
        return false;
    }
    // Two copies of the window's picture: frame N is copied into one while
    // frame N - 1 is read from the other.
    gl.genRenderbuffers(2, copies_);
    gl.genFramebuffers(2, copyFramebuffers_);
    for (int i = 0; i < 2; ++i) {
        gl.bindRenderbuffer(GL_RENDERBUFFER, copies_[i]);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        gl.bindFramebuffer(GL_FRAMEBUFFER, copyFramebuffers_[i]);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, copies_[i]);
    }
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.genBuffers(2, buffers_);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
    for (unsigned int buffer : buffers_) {
        gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        gl.bufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ready_ = true;
    return true;
}

void PixelReadback::release()
{
    if (!ready_)
        return;
    gl.deleteBuffers(2, buffers_);
    gl.deleteFramebuffers(2, copyFramebuffers_);
    gl.deleteRenderbuffers(2, copies_);
    buffers_[0] = buffers_[1] = 0;
    ready_ = false;
}

void PixelReadback::readNow(std::vector<std::uint8_t>& rgba)
{
    rgba.resize(static_cast<std::size_t>(width_) * height_ * 4);
    selectWindowForReading();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void PixelReadback::startRead(int slot)
{
    // The copy is queued behind the frame's own drawing, like any draw, so it
    // costs the render no wait; the copy of the frame before, long finished
    // by now, is what gets read into a pack buffer.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, copyFramebuffers_[slot]);
    gl.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    copied_[slot] = true;
}

void PixelReadback::packCopy(int slot)
{
    if (!copied_[slot])
        return;
    copied_[slot] = false;
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, copyFramebuffers_[slot]);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
    // With a pack buffer bound the last argument is an offset into it.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    pending_[slot] = true;
}

void PixelReadback::finishRead(int slot, const FrameCallback& done)
{
    if (!pending_[slot])
        return;
    pending_[slot] = false;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
    const void* pixels = gl.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    // A buffer that cannot be mapped is handed over as null: the caller must
    // not skip the frame silently.
    done(tags_[slot], static_cast<const std::uint8_t*>(pixels));
    if (pixels != nullptr)
        gl.unmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void PixelReadback::queue(std::int64_t tag, const FrameCallback& done)
{
    const int slot = next_;
    tags_[slot] = tag;
    startRead(slot);
    next_ = 1 - slot;
    packCopy(next_);
    finishRead(next_, done);
}

void PixelReadback::collect(const FrameCallback& done)
{
    packCopy(1 - next_);
    finishRead(1 - next_, done);
}

} // namespace capture
