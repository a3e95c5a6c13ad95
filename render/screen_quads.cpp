#include "render/screen_quads.h"

#include "engine/lumarack.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

struct Corners {
    float x0, y0, x1, y1; // vertex positions in the 2D projection
    float s0, t0, s1, t1; // texture coordinates at x0/y0 and x1/y1
};

void beginQuad(GLenum target)
{
    glDisable(GL_DEPTH_TEST);
    glEnable(target);
}

void drawQuad(const Corners& c)
{
    lrkPerspective2D(1, 1);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(c.s0, c.t0);
    glVertex2f(c.x0, c.y0);
    glTexCoord2f(c.s1, c.t0);
    glVertex2f(c.x1, c.y0);
    glTexCoord2f(c.s1, c.t1);
    glVertex2f(c.x1, c.y1);
    glTexCoord2f(c.s0, c.t1);
    glVertex2f(c.x0, c.y1);
    glEnd();
}

void endQuad()
{
    lrkPerspective3D();
    glLoadIdentity();
}

// 2D textures: t = 1 at the bottom edge unless flipped.
Corners screenCorners(bool flipX, bool flipY, float du, float dv)
{
    Corners c{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    if (flipX) {
        c.s0 = 1.0f;
        c.s1 = 0.0f;
    }
    if (flipY) {
        c.t0 = 0.0f;
        c.t1 = 1.0f;
    }
    c.s0 += du;
    c.s1 += du;
    c.t0 += dv;
    c.t1 += dv;
    return c;
}

// Rectangle textures: texels 0..w, 0..h from the bottom left unless flipped.
// With a margin the unflipped ranges start at the margin value, the flipped
// ones still end at 0.
Corners rectCorners(int w, int h, bool flipX, bool flipY, float margin, float du, float dv)
{
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float far = 1.0f - margin;
    Corners c{margin, margin, far, far, margin, margin, fw, fh};
    if (flipX) {
        c.s0 = fw;
        c.s1 = 0.0f;
    }
    if (flipY) {
        c.t0 = fh;
        c.t1 = 0.0f;
    }
    c.s0 += du;
    c.s1 += du;
    c.t0 += dv;
    c.t1 += dv;
    return c;
}

} // namespace

void drawScreenQuad(bool flipX, bool flipY)
{
    beginQuad(GL_TEXTURE_2D);
    drawQuad(screenCorners(flipX, flipY, 0.0f, 0.0f));
    endQuad();
}

void drawScreenQuadOffset(bool flipX, bool flipY, float du, float dv)
{
    beginQuad(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    drawQuad(screenCorners(flipX, flipY, du, dv));
    glDepthMask(GL_TRUE);
    endQuad();
}

void drawRectQuad(int w, int h, bool flipX, bool flipY)
{
    beginQuad(GL_TEXTURE_RECTANGLE_ARB);
    drawQuad(rectCorners(w, h, flipX, flipY, 0.0f, 0.0f, 0.0f));
    endQuad();
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
}

void drawRectQuadOffset(int w, int h, bool flipX, bool flipY, float margin, float du, float dv)
{
    beginQuad(GL_TEXTURE_RECTANGLE_ARB);
    drawQuad(rectCorners(w, h, flipX, flipY, margin, du, dv));
    endQuad();
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
}
