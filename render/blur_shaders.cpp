/*
 * Holds the GLSL text of two blur programs as constants, a vertex and a fragment stage for each.
 * The vertex stage works out the sampling positions and hands them on with the vertex colour as
 * varyings; the fragment stage sums weighted samples there. The stages link by name, so a varying
 * renamed or retyped in one must change in the other too.
 */
#include "render/blur_shaders.h"

// Adjacent literals join without a gap, so each text is exactly these
// characters: one line break (after the blurx fragment source's extension
// directive), one tab after each vertex main's brace, spaces as they stand.

const char* const kBlurXVertexSource =
    "varying vec2 pos0;varying vec2 pos1;varying vec2 pos2;varying vec2 pos3;"
    "varying vec2 pos4;varying vec2 pos5;varying vec2 pos6;varying vec2 pos7;"
    "varying vec4 c;uniform float xoff;void main(void) {\tc = gl_Color;   vec2 DX = vec2(xoff,0.0);"
    "   vec2 DY = vec2(0.0, xoff);   pos0 = gl_MultiTexCoord0.st-DX;   pos1 = gl_MultiTexCoord0.st+DX;"
    "   pos2 = gl_MultiTexCoord0.st-DX-DY;   pos3 = gl_MultiTexCoord0.st-DY;"
    "   pos4 = gl_MultiTexCoord0.st+DX-DY;   pos5 = gl_MultiTexCoord0.st-DX+DY;"
    "   pos6 = gl_MultiTexCoord0.st+DY;   pos7 = gl_MultiTexCoord0.st+DX+DY;"
    "   gl_Position = ftransform();}";

// The extension directive ends at its line break, so without the \n the sampler declaration would
// become part of it. The positions are in texels, as sampler2DRect takes them.
const char* const kBlurXFragmentSource =
    "#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect tex;"
    "varying vec2 pos0;varying vec2 pos1;varying vec2 pos2;varying vec2 pos3;"
    "varying vec2 pos4;varying vec2 pos5;varying vec2 pos6;varying vec2 pos7;"
    "varying vec4 c;uniform float alpha;void main(){   vec4 col = vec4(0,0,0,0);"
    "   col+=texture2DRect(tex, pos0)*0.125;   col+=texture2DRect(tex, pos1)*0.125;"
    "   col+=texture2DRect(tex, pos2)*0.125;   col+=texture2DRect(tex, pos3)*0.125;"
    "   col+=texture2DRect(tex, pos4)*0.125;   col+=texture2DRect(tex, pos5)*0.125;"
    "   col+=texture2DRect(tex, pos6)*0.125;   col+=texture2DRect(tex, pos7)*0.125;"
    "   gl_FragColor = col*alpha*c;}";

// DX and DX2 are both vertical here: with yoff 0.01 and t 0.5 the taps fall at 0.48, 0.49, 0.5,
// 0.51 and 0.52.
const char* const kBlurYVertexSource =
    "varying vec2 pos0;varying vec2 pos1;varying vec2 pos2;varying vec2 pos3;"
    "varying vec2 pos4;uniform float yoff;varying vec4 c;void main(void) {\tc = gl_Color;"
    "   vec2 DX = vec2(0.0, yoff);   vec2 DX2 = vec2(0.0, 2.0*yoff);   pos0 = gl_MultiTexCoord0.st-DX2;"
    "   pos1 = gl_MultiTexCoord0.st-DX;   pos2 = gl_MultiTexCoord0.st;   pos3 = gl_MultiTexCoord0.st+DX;"
    "   pos4 = gl_MultiTexCoord0.st+DX2;   gl_Position = ftransform();}";

// With alpha 1 and a white vertex colour, a flat 0.9 sums to 1.08, which an 8-bit target clamps to
// 1.
const char* const kBlurYFragmentSource =
    "uniform sampler2D tex;varying vec2 pos0;varying vec2 pos1;varying vec2 pos2;"
    "varying vec2 pos3;varying vec2 pos4;varying vec4 c;uniform float alpha;"
    "void main(){   vec4 col = vec4(0,0,0,0);   col+=texture2D(tex, pos0)*0.1;"
    "   col+=texture2D(tex, pos1)*0.25;   col+=texture2D(tex, pos2)*0.5;   col+=texture2D(tex, pos3)*0.25;"
    "   col+=texture2D(tex, pos4)*0.1;   gl_FragColor = col*alpha*c;}";
