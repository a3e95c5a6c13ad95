// pixel_readback.h: reading the window's finished frame back from OpenGL.
//
// readNow reads the current frame at once (the render waits for it): for
// single frames and the contact sheet. For ranges, queue/collect pipeline the
// reads, double-buffered: queue copies the frame just drawn into one of two
// off-screen copies (a GL copy queued behind the frame's drawing, no wait),
// reads the previous frame's copy into one of two pixel-pack buffers and
// hands that frame over, so the renderer goes on with frame N while frame
// N - 1 is read. A software renderer (llvmpipe) would otherwise finish every
// frame before reading it and lose its overlap between frames. The buffer and
// framebuffer entry points are GlExtensions' (render/gl_extensions.h), loaded
// by the show's start-up; init loads the buffer-mapping group, so it runs after
// startShow with the engine's context current.
//
// Pixels come as GL gives them: RGBA bytes, rows bottom-up, width * 4 bytes a
// row. The view handed to the callback is valid only during the call; it is
// null when the buffer could not be mapped (the frame is lost: stop).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capture {

class PixelReadback {
public:
    using FrameCallback = std::function<void(std::int64_t tag, const std::uint8_t* rgba)>;

    // False with a reason when the GL lacks buffer mapping or framebuffer blits.
    bool init(int width, int height, std::string& error);
    void release();

    // The back buffer of the window, now.
    void readNow(std::vector<std::uint8_t>& rgba);

    // Starts reading the frame just drawn (identified by `tag`); hands the
    // previously queued frame, if any, to `done`.
    void queue(std::int64_t tag, const FrameCallback& done);
    // Hands over the last queued frame, if any.
    void collect(const FrameCallback& done);

private:
    void startRead(int slot);
    void packCopy(int slot);
    void finishRead(int slot, const FrameCallback& done);

    int width_ = 0;
    int height_ = 0;
    unsigned int buffers_[2] = {0, 0}; // pack buffers
    unsigned int copies_[2] = {0, 0};  // renderbuffers holding a frame
    unsigned int copyFramebuffers_[2] = {0, 0};
    bool copied_[2] = {false, false};
    bool pending_[2] = {false, false};
    std::int64_t tags_[2] = {0, 0};
    int next_ = 0;
    bool ready_ = false;
};

} // namespace capture
