// blur_shaders.h: the sources of the two built-in blur programs, which
// ShaderManager::init builds and registers as "blurx" and "blury".
//
// "blurx" (rectangle texture): the eight neighbours of a 3 x 3 block spaced
// "xoff" texels apart, each weighted 0.125, centre left out; times "alpha" and
// the vertex colour. The frame uses it for the soft shadow of the scene.
// "blury" (2D texture): five vertical taps spaced "yoff" apart (normalised
// coordinates), weights 0.1, 0.25, 0.5, 0.25, 0.1, which sum to 1.2, so a flat
// input comes out 1.2 times brighter; times "alpha" and the vertex colour.
// Built but unused by the show. Both write only the colour. "tex" is the
// texture unit of the source.
#pragma once

extern const char* const kBlurXVertexSource;   // 581 characters
extern const char* const kBlurXFragmentSource; // 633 characters
extern const char* const kBlurYVertexSource;   // 418 characters
extern const char* const kBlurYFragmentSource; // 385 characters
