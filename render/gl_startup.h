// gl_startup.h: the GL start-up, the step of the show's start-up that
// describes the driver, tests its capabilities and fills GlExtensions, each
// group with its own box.
//
// The show's start-up (host/show_startup.cpp, through which m3917-capture
// starts too) and the shader-cache helper (warmup/) call startGl once, with
// the engine's GL context current, after lrkUploadTextures and before
// RenderTargets::init, which needs the slots it fills. startGl runs, in this
// order: reportGlDriver, warnWithoutShaderModel3, loadMultisampleOrNot,
// loadMultitextureOrExit, loadVertexBufferOrExit, loadFramebufferOrExit,
// loadShadersOrExit. It may run again (the tests do, with other drivers).
//
// A missing requirement shows one message box owned by the engine's window and
// ends the process; nothing is released and the engine is not shut down.
// Statuses: -1 where a driver update may help, 1 for the missing shader
// extensions (a failure never leaves with the success status 0).
#pragma once

#include "platform/platform.h"

// What the GL start-up found beyond what it requires.
struct GlStartup {
    bool multisampleSupported = false; // only logged; no target is multisampled
};

// Every step below, in order; returns only when everything needed is there.
GlStartup startGl();
// Whether startGl has returned in this process.
bool glStarted();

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
