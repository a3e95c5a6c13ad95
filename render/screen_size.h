// screen_size.h: the display size the render targets are made for, W x H in
// pixels, as the viewer chose it in the setup dialog.
//
// The host sets it once, after the dialog and before RenderTargets::init
// (setScreenSize(DisplaySettings::width(), DisplaySettings::height())); the
// render targets and the frame's plan (demo/frame_passes.h) read it at every
// call, so it is the one way to the display size. Kept here so that render/
// does not depend on the setup dialog's module. Both read 0 until set.
#pragma once

void setScreenSize(int width, int height);
int screenWidth();
int screenHeight();
