// The reduced-flashing pass: see luminance_limiter_pass.h.
#include "render/luminance_limiter_pass.h"

#include "render/screen_quads.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace {

GLuint gainTexture = 0;

void uploadGains(const std::vector<float>& gains)
{
    std::vector<std::uint8_t> bytes(gains.size() * 3);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const std::uint8_t b = flashlimit::gainByte(gains[i]);
        bytes[3 * i] = b;
        bytes[3 * i + 1] = b;
        bytes[3 * i + 2] = b;
    }
    if (gainTexture == 0)
        glGenTextures(1, &gainTexture);
    glBindTexture(GL_TEXTURE_2D, gainTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, flashlimit::kLimiterColumns, flashlimit::kLimiterRows, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

} // namespace

LuminanceLimiterState& luminanceLimiterState()
{
    static LuminanceLimiterState state;
    return state;
}

void limitFrameLuminance(std::int32_t positionMs)
{
    LuminanceLimiterState& state = luminanceLimiterState();
    if (state.stepped && positionMs < state.lastPositionMs)
        state.limiter.reset();
    const float seconds = state.stepped ? static_cast<float>(positionMs - state.lastPositionMs) * 0.001f : 0.0f;
    state.lastPositionMs = positionMs;
    state.stepped = true;

    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    if (width <= 0 || height <= 0)
        return;
    static std::vector<std::uint8_t> pixels;
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    static std::vector<float> cells;
    static std::vector<float> gains;
    flashlimit::cellLuminance(pixels.data(), width, height, cells);
    state.limiter.step(cells, seconds, gains);
    uploadGains(gains);

    // The cells were read bottom-up, and the texture's first row is its t = 0:
    // the flipped quad puts t = 0 at the bottom.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawScreenQuad(false, true);
}
