// The flash check: see flash_analysis.h.
#include "capture/flash_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace flashcheck {

namespace {

// Changes computed from 8-bit levels land a hair either side of the
// thresholds in float; this much below a "at least" threshold still counts.
constexpr float kSlack = 1e-6f;

// Counts flashes in a run of frames, looks for striped patterns and judges both against limits.
// reduceFrame averages linear luminance and strong red over a grid of cells, Swing::step turns
// each cell's values into rises and falls, and FlashAnalyser::step gathers those into transitions
// of whole areas, storing for each frame the area with the most in the last fps_ frames. Frames
// must be added in order, because swings, directions and transition lists carry over from one to
// the next. report only reads the stored windows and stripe marks, so it leaves the analysis as it
// was.
const std::array<float, 256>& linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            // The sRGB curve has a straight piece near black and a power above it. Level 0 gives
            // 0, 128 about 0.216 and 255 gives 1.
            t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// Cell k of n along a side of `size` pixels starts at pixel k * size / n.
std::vector<int> cellOfPixel(int size, int cells)
{
    std::vector<int> of(static_cast<std::size_t>(size));
    for (int k = 0; k < cells; ++k) {
        // Each cell ends where the next begins, so every pixel gets exactly one cell. 10 pixels in
        // 4 cells start at 0, 2, 5 and 7; when there are fewer pixels than cells, some cells get
        // none.
        const int begin = static_cast<int>(static_cast<std::int64_t>(k) * size / cells);
        const int end = static_cast<int>(static_cast<std::int64_t>(k + 1) * size / cells);
        for (int p = begin; p < end; ++p)
            of[static_cast<std::size_t>(p)] = k;
    }
    return of;
}

int needed(const Area& area, double share)
{
    // Rounds up, so the share is reached and not just approached. The 1e-9 keeps a product that
    // should be whole, but lands a hair above it in floating point, from asking for one cell more.
    return static_cast<int>(std::ceil(share * area.width * area.height - 1e-9));
}

} // namespace

float srgbToLinear(std::uint8_t value)
{
    return linearTable()[value];
}

std::string Area::inPixels(int frameWidth, int frameHeight) const
{
    const auto px = [](int cell, int cells, int size) {
        return static_cast<int>(static_cast<std::int64_t>(cell) * size / cells);
    };
    const int left = px(x, kGridColumns, frameWidth);
    const int top = px(y, kGridRows, frameHeight);
    const int right = px(x + width, kGridColumns, frameWidth);
    const int bottom = px(y + height, kGridRows, frameHeight);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%dx%d+%d+%d", right - left, bottom - top, left, top);
    return buf;
}

void reduceFrame(const FrameView& frame, CellFrame& out)
{
    const std::size_t cells = static_cast<std::size_t>(kGridColumns) * kGridRows;
    // Each pattern cell needs at least one pixel, which is also why the division for them further
    // down has no check for zero. A smaller frame leaves patternLuminance empty, and add reads
    // that as not checked.
    const bool patterns = frame.width >= kPatternColumns && frame.height >= kPatternRows;
    const std::size_t patternCells = patterns ? static_cast<std::size_t>(kPatternColumns) * kPatternRows : 0;
    std::vector<double> lum(cells, 0.0);
    std::vector<double> red(cells, 0.0);
    std::vector<double> fine(patternCells, 0.0);

    const std::vector<int> column = cellOfPixel(frame.width, kGridColumns);
    const std::vector<int> row = cellOfPixel(frame.height, kGridRows);
    const std::vector<int> fineColumn = patterns ? cellOfPixel(frame.width, kPatternColumns) : std::vector<int>();
    const std::vector<int> fineRow = patterns ? cellOfPixel(frame.height, kPatternRows) : std::vector<int>();
    const std::array<float, 256>& linear = linearTable();
    const int stride = frame.stride > 0 ? frame.stride : frame.width * frame.channels;

    for (int y = 0; y < frame.height; ++y) {
        const int sourceRow = frame.bottomUp ? frame.height - 1 - y : y;
        const std::uint8_t* p = frame.pixels + static_cast<std::size_t>(sourceRow) * stride;
        double* lumRow = lum.data() + static_cast<std::size_t>(row[y]) * kGridColumns;
        double* redRow = red.data() + static_cast<std::size_t>(row[y]) * kGridColumns;
        double* fineRowSums = patterns ? fine.data() + static_cast<std::size_t>(fineRow[y]) * kPatternColumns : nullptr;
        for (int x = 0; x < frame.width; ++x, p += frame.channels) {
            const float r = linear[p[0]];
            const float g = linear[p[1]];
            const float b = linear[p[2]];
            const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            lumRow[column[x]] += l;
            if (fineRowSums != nullptr)
                fineRowSums[fineColumn[x]] += l;
            const float sum = r + g + b;
            // A black pixel would pass the ratio test with 0 on both sides, hence the check of
            // sum. Pixels that are not red enough add nothing but still count in the cell's
            // average.
            if (sum > 0.0f && r >= kRedRatio * sum - kSlack)
                redRow[column[x]] += std::max(0.0f, (r - g - b) * kRedScale);
        }
    }

    const auto pixelsIn = [](int k, int cells, int size) {
        return static_cast<int>(static_cast<std::int64_t>(k + 1) * size / cells) -
               static_cast<int>(static_cast<std::int64_t>(k) * size / cells);
    };
    out.luminance.assign(cells, 0.0f);
    out.red.assign(cells, 0.0f);
    for (int cy = 0; cy < kGridRows; ++cy)
        for (int cx = 0; cx < kGridColumns; ++cx) {
            const int n = pixelsIn(cx, kGridColumns, frame.width) * pixelsIn(cy, kGridRows, frame.height);
            const std::size_t i = static_cast<std::size_t>(cy) * kGridColumns + cx;
            out.luminance[i] = n > 0 ? static_cast<float>(lum[i] / n) : 0.0f;
            out.red[i] = n > 0 ? static_cast<float>(red[i] / n) : 0.0f;
        }
    out.patternLuminance.assign(patternCells, 0.0f);
    for (int cy = 0; patterns && cy < kPatternRows; ++cy)
        for (int cx = 0; cx < kPatternColumns; ++cx) {
            const int n = pixelsIn(cx, kPatternColumns, frame.width) * pixelsIn(cy, kPatternRows, frame.height);
            const std::size_t i = static_cast<std::size_t>(cy) * kPatternColumns + cx;
            out.patternLuminance[i] = static_cast<float>(fine[i] / n);
        }
}

// A transition is measured from the extreme reached since the last one: a
// rise from the lowest value since the last fall, a fall from the highest
// since the last rise. Before the first, either way from the start.
int FlashAnalyser::Swing::step(float value, float change, bool strict, float darkerBelow)
{
    if (!started) {
        started = true;
        low = high = value;
        return 0;
    }
    const auto enough = [&](float delta) { return strict ? delta > change : delta >= change - kSlack; };
    // While rising, low stays put and only high follows, and the reverse while falling. With
    // change 0.1 and darkerBelow 0.8, the values 0.2, 0.25, 0.35, 0.6, 0.45 return 0, 0, 1, 0, -1:
    // the climb from 0.35 to 0.6 belongs to the same rise, and the fall is measured from 0.6.
    low = direction > 0 ? low : std::min(low, value);
    high = direction < 0 ? high : std::max(high, value);
    // The darker of the two ends must lie under darkerBelow: for a rise that is low, for a fall
    // the new value. Testing direction makes rises and falls alternate.
    if (direction <= 0 && enough(value - low) && low < darkerBelow) {
        direction = 1;
        high = value;
        return 1;
    }
    if (direction >= 0 && enough(high - value) && value < darkerBelow) {
        direction = -1;
        low = value;
        return -1;
    }
    return 0;
}

FlashAnalyser::FlashAnalyser(int fps, double startSeconds)
    : fps_(std::max(1, fps)), startSeconds_(startSeconds),
      spread_(std::max(1, static_cast<int>(std::lround(fps_ * kConcurrentSeconds))))
{
    // The screen first: a flash that fills it is named as the screen's.
    areas_.push_back(Area{0, 0, kGridColumns, kGridRows});
    // A square of kWindowCells is placed at each position where it fits, moved one cell at a time,
    // so neighbours overlap and a flash need not line up with fixed tiles.
    for (int y = 0; y + kWindowCells <= kGridRows; ++y)
        for (int x = 0; x + kWindowCells <= kGridColumns; ++x)
            areas_.push_back(Area{x, y, kWindowCells, kWindowCells});
    const std::size_t cells = static_cast<std::size_t>(kGridColumns) * kGridRows;
    for (Rule* rule : {&general_, &red_}) {
        rule->cells.resize(cells);
        rule->areas.resize(areas_.size());
    }
}

void FlashAnalyser::add(const FrameView& frame)
{
    reduceFrame(frame, scratch_);
    add(scratch_);
}

void FlashAnalyser::add(const CellFrame& cells)
{
    // The luminance rule counts a change equal to the threshold and needs a dark end; the red rule
    // is strict, and its limit of 1e30 lets any brightness through.
    step(general_, cells.luminance, kLuminanceChange, false, kDarkerBelow);
    step(red_, cells.red, kRedChange, true, 1e30f);
    if (cells.patternLuminance.empty())
        patternsChecked_ = false;
    // An entry is added even when the pattern grid is empty, so that striped_ keeps one per frame
    // and can be read by frame number. frames_ goes up last because step takes it as the number of
    // the current frame.
    striped_.push_back(!cells.patternLuminance.empty() && stripedFrame(cells.patternLuminance));
    ++frames_;
}

void FlashAnalyser::step(Rule& rule, const std::vector<float>& values, float change, bool strict, float darkerBelow)
{
    const std::int64_t t = frames_;
    bool anyRecent = false;
    for (std::size_t c = 0; c < rule.cells.size(); ++c) {
        CellState& cell = rule.cells[c];
        const int d = cell.swing.step(values[c], change, strict, darkerBelow);
        if (d != 0) {
            cell.direction = d;
            cell.frame = t;
        }
        // True if some cell changed in the last spread_ frames, this one included. Without that no
        // area can turn, and the counting over areas and cells is skipped.
        anyRecent = anyRecent || (cell.frame >= 0 && cell.frame > t - spread_);
    }

    Window worst;
    // The window is the fps_ frames that end at t, cut off at the start: at 60 fps, frame 100
    // gives 41 and frame 30 gives 0.
    worst.startFrame = std::max<std::int64_t>(0, t - fps_ + 1);
    for (std::size_t a = 0; a < areas_.size(); ++a) {
        const Area& area = areas_[a];
        AreaState& state = rule.areas[a];
        if (anyRecent) {
            // Cells that changed since the area's last transition, and
            // recently enough to be taking part in this one.
            const std::int64_t since = std::max(state.frame, t - spread_);
            int up = 0;
            int down = 0;
            for (int y = area.y; y < area.y + area.height; ++y)
                for (int x = area.x; x < area.x + area.width; ++x) {
                    const CellState& cell = rule.cells[static_cast<std::size_t>(y) * kGridColumns + x];
                    // A cell whose change came no later than the area's last transition has had
                    // its part in that one and counts again only after a new change.
                    if (cell.frame > since)
                        (cell.direction > 0 ? up : down) += 1;
                }
            const int need = needed(area, kAreaShare);
            int turn = 0;
            if (state.direction <= 0 && up >= need)
                turn = 1;
            // Both turns can qualify only before the area's first transition, while its direction
            // is 0; then the larger side wins, with a tie going to the rise.
            if (state.direction >= 0 && down >= need && (turn == 0 || down > up))
                turn = -1;
            if (turn != 0) {
                state.direction = turn;
                state.frame = t;
                state.transitions.push_back(t);
            }
        }
        std::vector<std::int64_t>& recent = state.transitions;
        std::size_t old = 0;
        // Runs even when nothing changed, as old transitions must still drop out. At 60 fps and t
        // = 100, those at frame 40 or earlier go.
        while (old < recent.size() && recent[old] <= t - fps_)
            ++old;
        recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(old));
        // The strict comparison leaves a tie with the area listed first, which is the whole screen
        // if it is among them.
        if (static_cast<int>(recent.size()) > worst.transitions) {
            worst.transitions = static_cast<int>(recent.size());
            worst.area = static_cast<int>(a);
        }
    }
    rule.perFrame.push_back(worst);
}

namespace {

// Stripes along one line of the pattern grid: the positions where the
// luminance swings, as a transition would over time. More than five pairs in
// a row, no wider apart than an eighth of the line each, make a pattern; the
// cells they span are marked in `covered`.
template <typename At>
void markStripes(int length, At at, std::vector<char>& covered)
{
    const int maxGap = std::max(2, length / 8);
    std::vector<int> turns;
    float low = at(0);
    float high = at(0);
    int direction = 0;
    for (int i = 1; i < length; ++i) {
        const float v = at(i);
        low = direction > 0 ? low : std::min(low, v);
        high = direction < 0 ? high : std::max(high, v);
        if (direction <= 0 && v - low >= kLuminanceChange - kSlack && low < kDarkerBelow) {
            direction = 1;
            high = v;
            turns.push_back(i);
        } else if (direction >= 0 && high - v >= kLuminanceChange - kSlack && v < kDarkerBelow) {
            direction = -1;
            low = v;
            turns.push_back(i);
        }
    }
    // 2 * pairs stripes have 2 * pairs - 1 edges between them.
    const std::size_t edges = 2 * (kPatternPairs + 1) - 1;
    // first is where the current run of edges begins. The loop goes one past the last edge to
    // close the final run: with maxGap 8, edges at 3, 5, 7 and 30 form the runs 3 to 7 and 30
    // alone.
    std::size_t first = 0;
    for (std::size_t k = 1; k <= turns.size(); ++k) {
        if (k < turns.size() && turns[k] - turns[k - 1] <= maxGap)
            continue;
        if (k - first >= edges)
            for (int i = turns[first]; i <= turns[k - 1]; ++i)
                covered[static_cast<std::size_t>(i)] = 1;
        first = k;
    }
}

} // namespace

bool FlashAnalyser::stripedFrame(const std::vector<float>& luminance) const
{
    // Rows and columns mark the same map, so a cell in stripes both ways counts once.
    std::vector<char> covered(luminance.size(), 0);
    for (int y = 0; y < kPatternRows; ++y) {
        const float* line = luminance.data() + static_cast<std::size_t>(y) * kPatternColumns;
        std::vector<char> mark(kPatternColumns, 0);
        markStripes(
            kPatternColumns, [&](int i) { return line[i]; }, mark);
        for (int x = 0; x < kPatternColumns; ++x)
            if (mark[static_cast<std::size_t>(x)])
                covered[static_cast<std::size_t>(y) * kPatternColumns + x] = 1;
    }
    for (int x = 0; x < kPatternColumns; ++x) {
        std::vector<char> mark(kPatternRows, 0);
        markStripes(
            kPatternRows, [&](int i) { return luminance[static_cast<std::size_t>(i) * kPatternColumns + x]; }, mark);
        for (int y = 0; y < kPatternRows; ++y)
            if (mark[static_cast<std::size_t>(y)])
                covered[static_cast<std::size_t>(y) * kPatternColumns + x] = 1;
    }
    const auto count = std::count(covered.begin(), covered.end(), 1);
    return static_cast<double>(count) >= kPatternShare * static_cast<double>(covered.size());
}

namespace {

RuleResult judge(const std::vector<Window>& perFrame)
{
    RuleResult result;
    // A flash is a rise and a fall, so two transitions. With a limit of 3 flashes, 6 transitions
    // pass and 7 fail.
    const int limit = 2 * kMostFlashesPerSecond;
    for (const Window& w : perFrame) {
        if (w.transitions > limit) {
            result.failed = true;
            ++result.failingWindows;
        }
        if (w.transitions > result.worst.transitions)
            result.worst = w;
    }
    return result;
}

// Runs of consecutive frames for which `take` holds, as stretches of frames.
template <typename Take>
std::vector<std::pair<std::int64_t, std::int64_t>> runs(std::int64_t frames, Take take)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> found; // first, last
    std::int64_t start = -1;
    // The extra step at t == frames, where take is not called, closes a run that lasts to the end.
    // On at 2, 3 and 4 of 5 frames gives (2, 4).
    for (std::int64_t t = 0; t <= frames; ++t) {
        const bool on = t < frames && take(t);
        if (on && start < 0)
            start = t;
        if (!on && start >= 0) {
            found.emplace_back(start, t - 1);
            start = -1;
        }
    }
    return found;
}

} // namespace

FlashReport FlashAnalyser::report() const
{
    FlashReport r;
    r.fps = fps_;
    r.startSeconds = startSeconds_;
    r.frames = frames_;
    r.areas = areas_;
    r.general = judge(general_.perFrame);
    r.red = judge(red_.perFrame);

    // The windows ending at frames first..last cover the frames from the
    // first one's start to last.
    const auto& perFrame = general_.perFrame;
    for (const auto& [first, last] : runs(frames_, [&](std::int64_t t) {
             return perFrame[static_cast<std::size_t>(t)].transitions >= 2 * kExtendedFlashes;
         })) {
        Stretch s;
        s.first = perFrame[static_cast<std::size_t>(first)].startFrame;
        // At 60 fps, windows ending at frames 100 to 130 cover 41 to 130, so the stretch is 90
        // frames.
        s.frames = last + 1 - s.first;
        if (s.frames > r.longestExtended.frames)
            r.longestExtended = s;
        if (s.frames >= std::llround(kExtendedSeconds * fps_)) {
            r.extended.push_back(s);
            r.extendedFailed = true;
        }
    }

    r.patternsChecked = patternsChecked_ && frames_ > 0;
    const std::int64_t held = static_cast<std::int64_t>(std::ceil(kPatternSeconds * fps_ - 1e-9));
    for (const auto& [first, last] :
         runs(frames_, [&](std::int64_t t) { return static_cast<bool>(striped_[static_cast<std::size_t>(t)]); }))
        if (last + 1 - first >= held)
            r.patterns.push_back(Stretch{first, last + 1 - first});

    // Per second of music time, by where each window starts.
    for (std::int64_t t = 0; t < frames_; ++t) {
        const Window& g = general_.perFrame[static_cast<std::size_t>(t)];
        const Window& red = red_.perFrame[static_cast<std::size_t>(t)];
        // The 1e-9 keeps a start that falls a hair short of a whole second from landing in the
        // second before. The first fps_ windows all start at frame 0 and so share a row.
        const int second = static_cast<int>(std::floor(r.secondsAt(g.startFrame) + 1e-9));
        if (r.seconds.empty() || r.seconds.back().second != second) {
            SecondRow row;
            row.second = second;
            row.general = g;
            row.red = red;
            r.seconds.push_back(row);
        }
        SecondRow& row = r.seconds.back();
        // Each rule keeps its own worst window, so the two in a row can end at different frames.
        if (g.transitions > row.general.transitions)
            row.general = g;
        if (red.transitions > row.red.transitions)
            row.red = red;
    }
    return r;
}

} // namespace flashcheck
