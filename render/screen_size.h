// screen_size.h: the display size the render targets are made for, W x H in
// pixels, as the viewer chose it in the setup dialog.
//
// The host sets it once, after the dialog and before RenderTargets::init
// (setScreenSize(DisplaySettings::width(), DisplaySettings::height())); the
// render targets and the frame's plan (demo/frame_passes.h) read it at every
// call, so it is the one way to the display size. Kept here so that render/
// does not depend on the setup dialog's module. Both read 0 until set.
//
// With a supersample factor N (render/supersample.h; set before
// RenderTargets::init) the frame is drawn at N times the display size, and
// screenWidth/screenHeight give that enlarged size: everything sized from
// them (the targets, the scene's resolution uniforms) follows.
#pragma once

inline constexpr int kMaxSupersample = 4;

// 1 (none) to kMaxSupersample; anything else is taken as 1.
void setSupersampleFactor(int factor);
int supersampleFactor();

void setScreenSize(int width, int height);
int screenWidth();
int screenHeight();
