// lumarack.h: the calls and classes of the Lumarack engine, the layer under the
// demo. Public header of engine/ (the static library `lumarack`, listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt). The demo's own code
// (setup/, render/, demo/, host/, warmup/, capture/) reaches the window, the GL
// context, the data archive, the song and its clock, the keys and the log only
// through what is declared here and in the engine's other public headers.
//
// Depends on: <cstdint>, nothing else; it names no SDL, GL or platform type.
// The library behind it is built on SDL2, libzip, stb and kissfft (linked
// privately) and on m3917_platform and OpenGL, which it links publicly because
// callers draw with GL in the context it makes.
//
// Everything runs on the program's one thread. Call order of a run:
//   lrkInitEx -> lrkSetWindowTitle -> lrkUploadTextures -> lrkAddEffect ->
//   lrkInitEffects -> lrkInitTimer -> lrkPlaySong(1) -> per frame:
//   lrkUpdateTimer, lrkRun, ... -> lrkSetGamma(0) -> lrkShutDown.
//
// Units: music positions and effect times are milliseconds; frame times are
// seconds. Keys are Windows virtual-key codes (27 Esc, 32 Space, 37 Left,
// 39 Right, 112 F1, 'A'..'Z', '0'..'9').
#pragma once

#include <cstdint>

namespace QUILLBAR_LUMARACK {

// An effect: registered with lrkAddEffect, initialised by lrkInitEffects, drawn
// by lrkRun while the engine's time lies in [start, end]. The engine keeps the
// pointer; it never deletes the effect before the process ends.
class Base {
public:
    virtual ~Base();
    // Stores the effect's span. The base version stores start and end and
    // returns true.
    virtual bool init(unsigned long start, unsigned long end);
    // Not called by the engine's frame; does nothing in the base.
    virtual void update(float dt);
    // Draws one frame. `time` is current when it is called.
    virtual void draw() = 0;
    // Does nothing in the base.
    virtual void release();
    virtual void render(float t) = 0;

    bool enabled = false;    // reserved for the engine's use; the demo never reads it
    float time = 0.0f;       // the engine's time in ms, brought up to date before draw()
    std::uint32_t start = 0; // span in ms, written by init()
    std::uint32_t end = 0;

    // True when the music position `position` (ms) lies in [start, end], both
    // ends included: the frames lrkRun draws the effect on.
    bool spans(std::int64_t position) const { return position >= start && position <= end; }
};

// Three floats; the demo uses it as an RGB colour in 0..1.
struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// An image of the archive uploaded as a GL_TEXTURE_2D (RGBA8, mipmapped,
// linear filtering, GL_REPEAT). Owned by the engine.
class Texture {
public:
    Texture() = default;
    Texture(unsigned int id, int width, int height) : id_(id), width_(width), height_(height) {}
    unsigned int getID() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    unsigned int id_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace QUILLBAR_LUMARACK

// Key codes the demo uses.
enum : int {
    LRK_KEY_ESCAPE = 27,
    LRK_KEY_SPACE = 32,
    LRK_KEY_LEFT = 37,
    LRK_KEY_RIGHT = 39,
    LRK_KEY_F1 = 112,
};

extern "C" {

// Opens the window and its compatibility-profile GL context (made current) and
// the data archive.
//   width, height, bitsPerPixel: the mode; fullscreen switches the display to it
//     at refreshRate Hz (what the system really gave is logged).
//   vsync (value 5): true swaps on the display's refresh.
//   alwaysOnTop, alwaysOnTop2 (values 6, 7): keep a windowed show above others.
//   reserved (value 8): 0.
//   aspectIndex (value 9): 0 "4:3", 1 "16:10", 2 "16:9": the engine's viewport is
//     the largest centred rectangle of that ratio inside the window.
//   archive (value 10): file name of the ZIP archive, looked for beside the
//     executable first, then in the working directory (a directory works too).
// A missing or unreadable archive shows a message box naming the path tried and
// ends the process with a non-zero status; so does a machine without a display.
bool lrkInitEx(int width, int height, int bitsPerPixel, bool fullscreen, bool vsync, bool alwaysOnTop,
               bool alwaysOnTop2, int reserved, int aspectIndex, const char* archive, int refreshRate);
void lrkSetWindowTitle(const char* title);
// The window (an SDL_Window*) and the handle that buffer swaps take (the same
// window). Null before lrkInitEx.
void* lrkGetHWND();
void* lrkGetHDC();

// Decodes every .jpg and .png of the archive into a texture. An image that does
// not decode is logged once and reads as missing.
void lrkUploadTextures();
// The texture of that file name. A name the archive lacks (or that did not
// decode) logs one line per name and answers a 1 x 1 opaque white texture.
QUILLBAR_LUMARACK::Texture* lrkGetTexture(const char* name);
// The text of that file, NUL-terminated, valid until the process ends; never
// freed by the caller. A missing name logs one line per name and answers null.
const char* lrkGetText(const char* name);
// The length of a text lrkGetText answered, NUL bytes inside it counted (the
// file's own length); strlen for any other text.
std::size_t lrkGetTextLength(const char* text);

// Schedules an effect on [start, end] ms of the engine's time.
void lrkAddEffect(unsigned int start, unsigned int end, int reserved, const char* name,
                  QUILLBAR_LUMARACK::Base* effect);
// Calls init(start, end) on every registered effect, in registration order.
void lrkInitEffects();
// Brings each effect's `time` up to date and calls draw() on every effect
// whose span holds the time (both ends included).
void lrkRun();

// The music. Song 1 is "song1.ogg" of the archive, decoded once.
void lrkInitTimer();
void lrkPlaySong(int song);
// Samples the clock; call once per frame. The two reads below answer from that
// sample, so every read in one frame agrees.
void lrkUpdateTimer();
// The music position in whole ms: the song's playback position as the audio
// device plays it (a steady wall clock when there is no device).
int lrkGetModulePosition();
// Wall time between the last two samples of the clock, in seconds.
float lrkGetDeltaTime();
// Writes `count` (512) spectrum magnitudes: a 1024-sample real FFT with a Hann
// window over the mono mix of the song ending at the clock's position. Bin k is
// k * 44100 / 1024 Hz. Scale: a full-scale sine reads about 1.0 in its bin;
// silence reads 0. Bins past the song, and all bins when there is no song, are 0.
void lrkGetSpectrum(float* buffer, int count);
// Moves clock and song together by `ms`, clamped to the song.
void lrkAdjustTime(float ms);
// Music gain, clamped to 0..1 (so 100.0 is full volume); ramped, never clicks.
void lrkSetVolume(float volume);

// True while the key is down.
bool lrkGetKey(int virtualKey);
// Sets the key's state; 0 makes it read false until it is pressed again (an
// auto-repeat of the held key does not set it again).
void lrkSetKey(int virtualKey, int state);

// Projection in which (0, 0)-(w, h) covers the viewport, (0, 0) bottom left;
// the modelview matrix is selected afterwards.
void lrkPerspective2D(int width, int height);
// The engine's 3D projection; the modelview matrix is selected afterwards.
void lrkPerspective3D();
// The engine's viewport: the whole window, or the letterboxed rectangle of the
// chosen aspect ratio.
void lrkResetViewport();
// Scales the engine's viewport (and applies it) while a frame is drawn into
// a target N times the window's size; 1 is the window itself.
void lrkSetViewportScale(int scale);

// printf-style; the text goes to standard error and to the log file with
// control characters other than newline and tab shown as \xNN, ending its line.
void lrkMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Both may be called when lrkInitEx never ran.
void lrkSetGamma(int gamma);
void lrkShutDown();

} // extern "C"
