// supersample.h: the show's frame drawn at N times the window's size and
// reduced to it, so that every edge, thin ring and far detail of the frame
// is anti-aliased (m3917 --supersample N, settings.ini "supersample",
// m3917-capture --supersample N).
//
// The host sets the factor once, before RenderTargets::init
// (screen_size.h's setSupersampleFactor): the scene targets are then made N
// times larger. host/show_frame.cpp wraps each drawn frame in
// beginSupersampledFrame / endSupersampledFrame. The first binds an
// off-screen target of N times the window's drawable size and scales the
// engine's viewport by N, so the scene pass and the compositing passes run
// unchanged, only larger (RenderTargets::bindWindowFramebuffer comes back to
// this target, not to the window). The second reduces it into the window in
// one pass: each window pixel is the plain mean of its N x N samples taken in
// linear light (sRGB decoded, averaged, encoded again), so a half-covered
// edge pixel gets half the light, where an average of the sRGB bytes would
// make every edge darker than it is. The mean is dithered by a level (it
// falls between bytes again), from the pixel's position and the frame's
// music time: the same frame reduces to the same bytes every time. With
// factor 1 both calls do nothing.
//
// GL thread only, after the show's start-up loaded the framebuffer entry
// points. The target is made at the first frame (and anew when the window's
// size changes); releaseSupersample deletes it.
#pragma once

void beginSupersampledFrame();
void endSupersampledFrame();
void releaseSupersample();

// The framebuffer the frame's window passes draw into: the off-screen
// target while a supersampled frame is being drawn, else 0 (the window).
unsigned int frameFramebuffer();

// The reduction's fragment program text (GLSL 1.20): `frame` the N-times
// rectangle texture, `factor` N (1 to 4).
extern const char* const kSupersampleReduceSource;
