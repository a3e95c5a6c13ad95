// screen_quads.h: one textured quad over the whole viewport, the shape of
// every pass of the frame.
//
// The caller binds the texture, program, colour and blending first; these set
// only: depth testing off (and left off), their texture target enabled, the
// engine's 2D projection for the quad, then the engine's 3D projection back
// with an identity modelview. The 2D ones leave GL_TEXTURE_2D enabled; the
// rectangle ones disable GL_TEXTURE_RECTANGLE_ARB again.
//
// Texture coordinates: the 2D ones run s 0..1 left to right and t 1..0 bottom
// to top; the rectangle ones s 0..w and t 0..h, in texels, bottom to top. A
// flip reverses its axis. du, dv are added to every coordinate (0..1 units, or
// texels); margin moves the corners inward, in viewport fractions.
// Immediate mode, four vertices, nothing cached. GL thread only.
#pragma once

void drawScreenQuad(bool flipX, bool flipY);
// Also writes no depth while it draws; depth writes are on afterwards.
void drawScreenQuadOffset(bool flipX, bool flipY, float du, float dv);
void drawRectQuad(int w, int h, bool flipX, bool flipY);
void drawRectQuadOffset(int w, int h, bool flipX, bool flipY, float margin, float du, float dv);
