// The reduced-flashing pass: see luminance_limiter_pass.h.
#include "render/luminance_limiter_pass.h"

#include "render/screen_quads.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace {

// What each cell's channels are darkened by, and brightened by.
GLuint darkenTexture = 0;
GLuint brightenTexture = 0;

void upload(GLuint& texture, const std::vector<std::uint8_t>& bytes)
{
    if (texture == 0)
        glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, flashlimit::kLimiterColumns, flashlimit::kLimiterRows, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void uploadGains(const std::vector<float>& gains)
{
    static std::vector<std::uint8_t> darken;
    static std::vector<std::uint8_t> brighten;
    darken.resize(gains.size());
    brighten.resize(gains.size());
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const flashlimit::GainBytes b = flashlimit::gainBytes(gains[i]);
        darken[i] = b.darken;
        brighten[i] = b.brighten;
    }
    upload(darkenTexture, darken);
    upload(brightenTexture, brighten);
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
    flashlimit::cellLight(pixels.data(), width, height, cells);
    state.limiter.step(cells, seconds, gains);
    uploadGains(gains);

    // The cells were read bottom-up, and the texture's first row is its t = 0:
    // the flipped quad puts t = 0 at the bottom.
    // Two blends, each exact where a cell needs no change: the frame times
    // the darkening, then the frame plus the frame times the brightening.
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, darkenTexture);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    drawScreenQuad(false, true);
    glBindTexture(GL_TEXTURE_2D, brightenTexture);
    glBlendFunc(GL_DST_COLOR, GL_ONE);
    drawScreenQuad(false, true);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
}
