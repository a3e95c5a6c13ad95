// flash_analysis.h: the photosensitivity check of a run of frames: general
// flashes and red flashes by the thresholds of WCAG 2.x success criterion
// 2.3.1 (after ITU-R BT.1702), the extended rule for long runs of flashing,
// and regular striped patterns.
//
// Pure: no GL, no SDL, no files. `m3917-capture flashes` feeds it every frame
// it renders; the tests feed it synthetic frames.
//
// How it works. Each frame is first reduced to a coarse grid of cells
// (kGridColumns x kGridRows over the whole frame, whatever its size): the mean
// relative luminance of each cell (from linear sRGB) and its mean red value,
// (R - G - B) x 320 of the pixels whose linear R / (R + G + B) is 0.8 or more
// (0 elsewhere, never negative). The rest of the work is on cells, so it
// costs the same at any frame size.
//
// Each cell's two signals are followed on their own: a transition is a change
// of at least 0.1 in luminance, the darker end below 0.8, or of more than 20
// in red, measured from the last extreme and opposite in direction to the
// cell's previous transition. A flash is a pair of opposing transitions.
//
// Flashes only count where enough of the picture takes part. The areas are
// every window of kWindowCells x kWindowCells cells (a 10-degree field: 341 x
// 256 pixels at 1024 x 768, a third of each side, scaled to the frame) at
// every cell offset, and the whole screen. An area makes a transition when at
// least a quarter of its cells made the opposite transition to the area's
// previous one, each within the last tenth of a second. An area with more
// than three flashes (seven transitions) in any one second fails; so does
// any run of at least two flashes in every one-second window held for five
// seconds (the extended rule).
//
// Patterns: each frame's luminance on a finer grid (kPatternColumns x
// kPatternRows) is searched, along rows and columns, for more than five
// light-dark pairs of stripes in a row (each step a change of at least 0.1,
// the darker below 0.8). Frames in which such stripes cover a quarter of the
// screen or more, held for half a second or more, are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flashcheck {

constexpr int kWindowCells = 8;                // a 10-degree field, in cells along each side
constexpr int kGridColumns = 3 * kWindowCells; // 341 / 1024 is a third of the width
constexpr int kGridRows = 3 * kWindowCells;    // 256 / 768 a third of the height
constexpr int kPatternColumns = 96;
constexpr int kPatternRows = 96;

constexpr float kLuminanceChange = 0.1f; // a general transition: at least this much
constexpr float kDarkerBelow = 0.8f;     // and its darker end below this
constexpr float kRedRatio = 0.8f;        // saturated red: R / (R + G + B) at least this
constexpr float kRedChange = 20.0f;      // a red transition: more than this in (R - G - B) x 320
constexpr float kRedScale = 320.0f;
constexpr double kAreaShare = 0.25;        // of a window, or of the screen
constexpr int kMostFlashesPerSecond = 3;   // more fails
constexpr int kExtendedFlashes = 2;        // at least this many every second ...
constexpr double kExtendedSeconds = 5.0;   // ... held this long fails
constexpr int kPatternPairs = 5;           // more light-dark pairs than this is a pattern
constexpr double kPatternShare = 0.25;     // of the screen
constexpr double kPatternSeconds = 0.5;    // held this long is reported
constexpr double kConcurrentSeconds = 0.1; // cells' transitions this close make one

// Linear light of an 8-bit sRGB value, 0 to 1.
float srgbToLinear(std::uint8_t value);

// A frame as the caller holds it: 8-bit RGB (channels 3) or RGBA (4), rows
// of `stride` bytes, top-down or (as OpenGL reads them) bottom-up.
struct FrameView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 3;
    int stride = 0; // 0: width * channels
    bool bottomUp = false;
};

// One frame on the grids, rows top-down.
struct CellFrame {
    std::vector<float> luminance;        // kGridColumns * kGridRows, 0 to 1
    std::vector<float> red;              // kGridColumns * kGridRows, 0 to 320
    std::vector<float> patternLuminance; // kPatternColumns * kPatternRows; empty: not checked
};

// Frames smaller than the pattern grid get no pattern cells.
void reduceFrame(const FrameView& frame, CellFrame& out);

// An area, in cells of the flash grid.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool wholeScreen() const { return width == kGridColumns && height == kGridRows; }
    // "WxH+X+Y" in pixels of a frame of that size.
    std::string inPixels(int frameWidth, int frameHeight) const;
};

// The worst one-second window of one rule that ends at a frame.
struct Window {
    std::int64_t startFrame = 0; // first frame it covers
    int transitions = 0;         // in its worst area; flashes are half this
    int area = -1;               // index into FlashReport::areas; -1: none flashed
    double flashes() const { return transitions / 2.0; }
};

// A stretch of frames, [first, first + frames).
struct Stretch {
    std::int64_t first = 0;
    std::int64_t frames = 0;
};

struct RuleResult {
    bool failed = false;
    std::int64_t failingWindows = 0; // one-second windows (one per frame they end at) over the limit
    Window worst;                    // the first of the worst
};

struct SecondRow {
    int second = 0; // windows that start in [second, second + 1) s of the range
    Window general; // the worst of them
    Window red;
};

struct FlashReport {
    int fps = 60;
    double startSeconds = 0.0; // music time of frame 0
    std::int64_t frames = 0;
    std::vector<Area> areas;
    RuleResult general;
    RuleResult red;
    bool extendedFailed = false;
    Stretch longestExtended;       // the longest run of windows with two flashes or more
    std::vector<Stretch> extended; // those held for five seconds or more
    bool patternsChecked = false;
    std::vector<Stretch> patterns; // frames with stripes over the limit, held half a second or more
    std::vector<SecondRow> seconds;

    bool failed() const { return general.failed || red.failed || extendedFailed; }
    double secondsAt(std::int64_t frame) const { return startSeconds + static_cast<double>(frame) / fps; }
};

class FlashAnalyser {
public:
    // `fps`: the frames' rate; `startSeconds`: the music time of the first.
    explicit FlashAnalyser(int fps, double startSeconds = 0.0);

    void add(const FrameView& frame);
    // `cells` as reduceFrame makes them: kGridColumns * kGridRows values each.
    void add(const CellFrame& cells);

    FlashReport report() const;

private:
    struct Swing {
        bool started = false;
        int direction = 0; // of the last transition: +1 brighter, -1 darker, 0 none yet
        float low = 0.0f;
        float high = 0.0f;
        int step(float value, float change, bool strict, float darkerBelow);
    };
    struct CellState {
        Swing swing;
        int direction = 0;
        std::int64_t frame = -1; // of its last transition
    };
    struct AreaState {
        int direction = 0;
        std::int64_t frame = -1;
        std::vector<std::int64_t> transitions; // within the last second, oldest first
    };
    struct Rule {
        std::vector<CellState> cells;
        std::vector<AreaState> areas;
        std::vector<Window> perFrame; // the worst window ending at each frame
    };

    void step(Rule& rule, const std::vector<float>& values, float change, bool strict, float darkerBelow);
    bool stripedFrame(const std::vector<float>& luminance) const;

    int fps_;
    double startSeconds_;
    int spread_;
    std::int64_t frames_ = 0;
    std::vector<Area> areas_;
    Rule general_;
    Rule red_;
    CellFrame scratch_;
    bool patternsChecked_ = true;
    std::vector<bool> striped_;
};

} // namespace flashcheck
