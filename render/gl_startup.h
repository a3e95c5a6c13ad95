// gl_startup.h: the steps of RenderTargets::init that describe the driver,
// test its capabilities and fill GlExtensions, each group with its own box.
//
// RenderTargets::init calls them once, in this order, with the engine's GL
// context current: reportGlDriver, warnWithoutShaderModel3,
// loadMultisampleOrNot, then (after it marked itself initialised)
// loadMultitextureOrExit, loadVertexBufferOrExit, loadFramebufferOrExit, its
// own render targets, loadShadersOrExit.
//
// A missing requirement shows one message box owned by the engine's window and
// ends the process; nothing is released and the engine is not shut down.
// Statuses: -1 where a driver update may help, 1 for the missing shader
// extensions (a failure never leaves with the success status 0).
#pragma once

#include "platform/platform.h"

// The three "GFX CARD"/"OPENGL Version" lines.
void reportGlDriver();
// Only a warning: the box, then start-up goes on.
void warnWithoutShaderModel3(const char* extensions);
// Fills the optional slots and logs whether both are there; returns that.
bool loadMultisampleOrNot(const char* extensions);
void loadMultitextureOrExit();
void loadVertexBufferOrExit(const char* extensions);
void loadFramebufferOrExit(const char* extensions);
// Reads the extension string anew, tests the seven shader extensions, then
// resolves the shader group.
void loadShadersOrExit();

// The box, then the process ends with `status`.
[[noreturn]] void endStartup(const char* text, const char* caption, platform::BoxIcon icon, int status);
