// show_startup.h: starting and ending the show around the frame loop.
//
// startShow runs everything between the setup dialog and the first frame:
// the engine with the chosen mode and "data.pak", the window's title and icon,
// the archive's images, the render targets (which end the process when the
// graphics card lacks what the show needs), the shader registry, the warm-up
// of every pass (with the start-up picture on a live window, its
// photosensitivity warning held at least two seconds), the one effect
// with its timing sources, and finally the clock and the song.
// shutDownShow releases what startShow made, in the reverse order of need,
// and is safe to call when startShow never ran (Quit in the dialog).
//
// Called by host/main.cpp and by the offline renderer (capture/), which installs
// its own DisplaySettings and turns on the engine's driven mode first; both
// start through startShowCaught.
#pragma once

#include <string>

#include "common/data_archive.h"

class DisplaySettings;
class MainEffect;
struct LoopState;

// May throw a text (const char*) when the shader registry cannot be made.
// Returns the effect it registered (the engine keeps it; startShowCaught puts
// it in the loop's state, where skipped frames advance its cue tracks).
MainEffect* startShow(const DisplaySettings& settings);

// The show's start as both programs make it: clearColor black, then startShow
// with its text caught. True with state.effect set; false when startShow threw,
// with the text logged ("Exception: ...") and in `error`, or when the program
// was asked to end during the warm-up (Esc, the window closed, a termination
// signal: `error` empty, state.quit set and state.exitCode the quit's code).
// Either way the caller ends with shutDownShow.
bool startShowCaught(const DisplaySettings& settings, LoopState& state, std::string& error);

// Releases the render targets and the shader registry and shuts the engine
// down. Returns exitCode, the process's exit status.
int shutDownShow(int exitCode);
