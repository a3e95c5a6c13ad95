// internal.h: what the engine's own modules share with each other, and the
// steps that the start-up and shutdown order (lifecycle.cpp) runs. Not seen by
// the demo; tests and the archive fuzzer reach in through it. Main thread only,
// except where a call says otherwise.
//
// Private to engine/: only the engine and its tests, fuzzer and benchmarks
// include it (scripts/check-layers.sh fails on any other).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SDL_Window;

namespace lumarack::detail {

// --- Window (window.cpp) ---

// The engine's window, null before lrkInitEx and after lrkShutDown.
SDL_Window* engineWindow();
// True while a GL context of the engine's is current.
bool glReady();

// Starts SDL's video. False, with what to tell the viewer in `problem`, when
// there is no display to open a window on.
bool startVideo(std::string& problem);
// Quits SDL's video if startVideo started it.
void stopVideo();

// What lrkInitEx was asked for the window.
struct WindowRequest {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool fullscreen = false;
    bool vsync = false;
    bool alwaysOnTop = false;
    int aspectIndex = -1;
    int refreshRate = 0;
};
// Opens the window (hidden in driven mode) with its GL context current, the
// letterboxed viewport set, the whole drawable cleared to black and the 3D
// projection loaded, and takes the window's events from the dispatch. False,
// with the reason in `problem` and nothing left open, when the window or its
// context cannot be made.
bool openWindow(const WindowRequest& request, std::string& problem);
// Gives the dispatch up, puts the display's gamma back and destroys the
// context and the window. Safe when none is open.
void closeWindow();

// --- Archive (archive.cpp) ---

// The largest member each kind of file may be, checked while it is read,
// never taken from what the archive states: far above the show's own files
// (programs of 22 to 34 kB as packed, images under 1 MB, the song under
// 3 MB), far below what would strain the machine.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxImageFileBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxSongBytes = std::size_t{64} << 20;

// Opens `archiveName` (or the override) and answers true, or fills `problem`
// with the text of the message box and answers false.
bool openArchive(const char* archiveName, std::string& problem);
void closeArchive();
// Every file of the open archive whose name ends in .jpg or .png (any case),
// subdirectories included, as "dir/name.png".
std::vector<std::string> archiveImageNames();

// Reads a whole file of the open archive, at most `limit` bytes. False when
// the archive is not open, the name is missing, or reading fails; `bytes` is
// then empty and `problem` says why, in words that follow the file's name
// ("it is not in the data archive", "it is too large (more than 1 MB)",
// "it is encrypted", ...). Logs nothing.
bool readArchiveFile(const char* name, std::size_t limit, std::vector<unsigned char>& bytes, std::string& problem);

// Whether the open archive lists a regular file of that name, readable or
// not: a name that is listed but does not read is a damaged member.
bool archiveHasFile(const char* name);

// --- Images (textures.cpp) ---

// Starts decoding the archive's images on worker threads, for the next
// lrkUploadTextures to take: lrkInitEx calls it once the archive is open, so
// the decoding runs while the window and its GL context come up.
void startImagePrefetch();
// Waits for a prefetch still running and drops what it decoded.
void stopImagePrefetch();

// --- Effects (effects.cpp) ---

// Where the last scheduled effect ends (ms), 0 with none scheduled: how long
// the show runs, which the music compares its song with.
unsigned int scheduledEndMs();

// --- Teardown of the other modules, called by lrkShutDown ---

// Texts and Texture objects stay valid (callers may keep the pointers); only
// the caches forget them.
void releaseTextures();
void forgetTexts();
void forgetEffects();
void resetKeys();
// Stops the audio device and frees the song; safe when no song was ever played.
void musicShutDown();

// --- Log (log.cpp) ---

// The directory of m3917.log as the environment gives it now; empty when
// there is none (no absolute XDG_STATE_HOME or home directory).
std::string logDirectory();
// True while lrkMsg writes to standard error (no sink installed).
bool logGoesToStderr();
// The size past which the log file is moved aside (m3917.log.1) and begun
// afresh; 0 or less restores the default (1 MiB).
void setLogSizeLimit(long bytes);

} // namespace lumarack::detail
