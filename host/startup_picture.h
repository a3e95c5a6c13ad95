// startup_picture.h: what the window shows while the GL driver compiles the
// show's passes after Play (seconds on a software rasteriser): the banner on
// black and, below it, a bar filled as each pass is warmed up. startShow makes
// one around warmUpFramePasses and hands it that function's progress hook; the
// offline renderer (driven mode) shows none.
#pragma once

// Where the parts go in a viewport of `viewWidth` x `viewHeight` pixels, in GL
// window coordinates (origin bottom left). Free of GL, for the tests.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct StartupPictureLayout {
    PictureRect banner; // the banner, scaled to keep its shape
    PictureRect bar;    // the bar's frame, as wide as the banner
    PictureRect filled; // its filled part, inside the frame
};
// `done` of `total` passes warmed up; out-of-range counts are clamped, and no
// passes at all reads as all done.
StartupPictureLayout startupPictureLayout(int viewWidth, int viewHeight, int bannerWidth, int bannerHeight, int done,
                                          int total);

class StartupPicture {
public:
    // Uploads the banner; needs the engine's GL context current.
    StartupPicture();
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

private:
    unsigned texture_ = 0;
    int bannerWidth_ = 0;
    int bannerHeight_ = 0;
    double lastShownAt_ = -1.0;
};
