// Frame readback through two pixel-buffer objects: see pixel_readback.h.
#include "capture/pixel_readback.h"

#include "render/gl_extensions.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace capture {

namespace {

// The picture the viewer sees: the window's own framebuffer, back buffer (the
// frame is read before any swap).
void selectWindowForReading()
{
    GlExtensions::glBindFramebufferEXT(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

} // namespace

bool PixelReadback::init(int width, int height, std::string& error)
{
    width_ = width;
    height_ = height;
    // The show's start-up has loaded the buffer and framebuffer groups (or
    // ended the process); the blit comes with them where the driver offers
    // it, and mapping a buffer is the readback's own need.
    if (!loadGlGroup(GlGroup::BufferMapping) || GlExtensions::glBlitFramebufferEXT == nullptr) {
        error = "this OpenGL lacks pixel-buffer mapping or framebuffer blits (glMapBufferARB, glBlitFramebufferEXT)";
        return false;
    }
    // Two copies of the window's picture: frame N is copied into one while
    // frame N - 1 is read from the other.
    GlExtensions::glGenRenderbuffersEXT(2, copies_);
    GlExtensions::glGenFramebuffersEXT(2, copyFramebuffers_);
    for (int i = 0; i < 2; ++i) {
        GlExtensions::glBindRenderbufferEXT(GL_RENDERBUFFER, copies_[i]);
        GlExtensions::glRenderbufferStorageEXT(GL_RENDERBUFFER, GL_RGBA8, width, height);
        GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER, copyFramebuffers_[i]);
        GlExtensions::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, copies_[i]);
    }
    GlExtensions::glBindRenderbufferEXT(GL_RENDERBUFFER, 0);
    GlExtensions::glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
    GlExtensions::glGenBuffersARB(2, buffers_);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
    for (unsigned int buffer : buffers_) {
        GlExtensions::glBindBufferARB(GL_PIXEL_PACK_BUFFER, buffer);
        GlExtensions::glBufferDataARB(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    GlExtensions::glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
    ready_ = true;
    return true;
}

void PixelReadback::release()
{
    if (!ready_)
        return;
    GlExtensions::glDeleteBuffersARB(2, buffers_);
    GlExtensions::glDeleteFramebuffersEXT(2, copyFramebuffers_);
    GlExtensions::glDeleteRenderbuffersEXT(2, copies_);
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
    GlExtensions::glBindFramebufferEXT(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    GlExtensions::glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER, copyFramebuffers_[slot]);
    GlExtensions::glBlitFramebufferEXT(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    GlExtensions::glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER, 0);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    copied_[slot] = true;
}

void PixelReadback::packCopy(int slot)
{
    if (!copied_[slot])
        return;
    copied_[slot] = false;
    GlExtensions::glBindFramebufferEXT(GL_READ_FRAMEBUFFER, copyFramebuffers_[slot]);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    GlExtensions::glBindBufferARB(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
    // With a pack buffer bound the last argument is an offset into it.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlExtensions::glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
    GlExtensions::glBindFramebufferEXT(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    pending_[slot] = true;
}

void PixelReadback::finishRead(int slot, const FrameCallback& done)
{
    if (!pending_[slot])
        return;
    pending_[slot] = false;
    GlExtensions::glBindBufferARB(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
    const void* pixels = GlExtensions::glMapBufferARB(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    // A buffer that cannot be mapped is handed over as null: the caller must
    // not skip the frame silently.
    done(tags_[slot], static_cast<const std::uint8_t*>(pixels));
    if (pixels != nullptr)
        GlExtensions::glUnmapBufferARB(GL_PIXEL_PACK_BUFFER);
    GlExtensions::glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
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
