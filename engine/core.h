// core.h: state and helpers the engine's own modules share beyond internal.h:
// the window (for the viewport and textures), the archive's lifetime, and the
// per-module teardown that lrkShutDown runs. Not seen by the demo.
#pragma once

#include <string>
#include <vector>

struct SDL_Window;

namespace lumarack::detail {

// The engine's window, null before lrkInitEx and after lrkShutDown.
SDL_Window* engineWindow();
// True while a GL context of the engine's is current.
bool glReady();

// Archive (archive.cpp). Opens `archiveName` (or the override) and answers
// true, or fills `problem` with the text of the message box and answers false.
bool openArchive(const char* archiveName, std::string& problem);
void closeArchive();
// Every file of the open archive whose name ends in .jpg or .png (any case),
// subdirectories included, as "dir/name.png".
std::vector<std::string> archiveImageNames();

// Teardown hooks called by lrkShutDown. Texts and Texture objects stay valid
// (callers may keep the pointers); only the caches forget them.
void releaseTextures();
void forgetTexts();
void forgetEffects();
void resetKeys();

// True while lrkMsg writes to standard error (no sink installed).
bool logGoesToStderr();
// The size past which the log file is moved aside (m3917.log.1) and begun
// afresh; 0 or less restores the default (1 MiB).
void setLogSizeLimit(long bytes);

} // namespace lumarack::detail
