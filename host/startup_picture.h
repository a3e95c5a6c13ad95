// startup_picture.h: what the window shows while the GL driver compiles the
// show's passes after Play (seconds on a software rasteriser): the banner on
// black, below it a bar filled as each pass is warmed up, and under that the
// photosensitivity warning, which stays up at least kWarningShortestSeconds
// before the music starts. startShow makes one as soon as its window and GL
// functions are there (before the images and programs, so the warning's time
// runs while they are made), hands it the warm-up's progress hook and then
// holds the warning (holdWarning);
// the offline renderer (driven mode) shows none and waits for nothing.
#pragma once

#include <functional>

// Where the parts go in a viewport of `viewWidth` x `viewHeight` pixels, in GL
// window coordinates (origin bottom left). Free of GL, for the tests.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct StartupPictureLayout {
    PictureRect banner;  // the banner, scaled to keep its shape
    PictureRect bar;     // the bar's frame, as wide as the banner
    PictureRect filled;  // its filled part, inside the frame
    PictureRect warning; // the warning under the bar, scaled to keep its shape; empty without one
};
// `done` of `total` passes warmed up; out-of-range counts are clamped, and no
// passes at all reads as all done. The warning picture (`warningWidth` x
// `warningHeight`, 0 x 0 for none) is drawn as wide as the banner, but never
// larger than it was drawn nor so small that its text is hard to read, while
// the viewport has room.
StartupPictureLayout startupPictureLayout(int viewWidth, int viewHeight, int bannerWidth, int bannerHeight, int done,
                                          int total, int warningWidth = 0, int warningHeight = 0);

// The least time the warning stands before the show's first frame and its
// music, and the longest step of the wait between two looks at the window
// (Esc, a closed window, a termination signal are acted on within it).
inline constexpr double kWarningShortestSeconds = 2.0;
inline constexpr double kWarningPollSeconds = 0.05;

// How much longer the warning first shown at `shownAt` must stand at `now`
// (seconds on one clock); 0 once it has stood long enough. A warning never
// shown (shownAt < 0) still has the whole time to go.
double warningTimeLeft(double shownAt, double now);

// Keeps the warning up until it has stood kWarningShortestSeconds: sleeps in
// steps of at most kWarningPollSeconds and calls `step` before each (to draw
// the picture again and read the window's messages). Returns false as soon as
// `step` returns false (the start was ended), true when the time is up.
// `now` and `sleep` are the clock and the wait, injected so the logic can be
// tested on a clock of its own.
bool holdWarning(double shownAt, const std::function<double()>& now, const std::function<void(double)>& sleep,
                 const std::function<bool()>& step);

// Which warning the picture shows.
enum class StartupWarning {
    Flashing,        // the show as it is: flashing, naming the option that reduces it
    ReducedFlashing, // started with --reduced-flashing: says the flashing is reduced
};

class StartupPicture {
public:
    // Uploads the banner and the warning; needs the engine's GL context current.
    explicit StartupPicture(StartupWarning warning);
    ~StartupPicture();
    StartupPicture(const StartupPicture&) = delete;
    StartupPicture& operator=(const StartupPicture&) = delete;

    // Draws the picture into the back buffer over the engine's viewport (the
    // whole window black), leaving GL's state as it found it.
    void draw(int done, int total);
    // Draws and shows it: at most about 30 times a second, and always the
    // first and the last time.
    void show(int done, int total);

    // warmUpFramePasses's progress hook; `self` is a StartupPicture.
    static void progress(int done, int total, void* self);

    // Where draw puts the parts in a viewport of that size.
    StartupPictureLayout layout(int viewWidth, int viewHeight, int done, int total) const;
    // When show first put the picture on screen (steady clock, seconds, as
    // startupClockSeconds reads it); -1 before that.
    double firstShownAt() const { return firstShownAt_; }

private:
    unsigned texture_ = 0;
    unsigned warningTexture_ = 0;
    int bannerWidth_ = 0;
    int bannerHeight_ = 0;
    int warningWidth_ = 0;
    int warningHeight_ = 0;
    double lastShownAt_ = -1.0;
    double firstShownAt_ = -1.0;
};

// The clock firstShownAt reads: a steady clock in seconds.
double startupClockSeconds();
