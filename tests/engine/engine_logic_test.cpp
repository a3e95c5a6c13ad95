// Engine behaviour that needs no window: the letterbox arithmetic, the key
// table, effect scheduling on the driven clock, the log and its sinks, and the
// message-box sink.
#include "engine/driven.h"
#include "engine/internal.h"
#include "engine/keys.h"
#include "engine/letterbox.h"
#include "engine_test_support.h"
#include "host/lumarack.h"
#include "platform/platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// --- letterbox -------------------------------------------------------------

struct LetterboxCase {
    int windowW, windowH, aspect;
    int x, y, w, h;
};

class EngineLetterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(EngineLetterbox, IsTheLargestCentredRectangleOfTheRatio)
{
    const LetterboxCase c = GetParam();
    const lumarack::ViewportRect r = lumarack::letterboxViewport(c.windowW, c.windowH, c.aspect);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.width, c.w);
    EXPECT_EQ(r.height, c.h);
}

INSTANTIATE_TEST_SUITE_P(Ratios, EngineLetterbox,
    ::testing::Values(
        // Exact fits use the whole window.
        LetterboxCase{1024, 768, 0, 0, 0, 1024, 768},
        LetterboxCase{1280, 800, 1, 0, 0, 1280, 800},
        LetterboxCase{1920, 1080, 2, 0, 0, 1920, 1080},
        // Wider windows get bars left and right.
        LetterboxCase{1920, 1080, 0, 240, 0, 1440, 1080},
        LetterboxCase{1920, 1080, 1, 96, 0, 1728, 1080},
        // Taller windows get bars top and bottom.
        LetterboxCase{800, 600, 1, 0, 50, 800, 500},
        LetterboxCase{800, 600, 2, 0, 75, 800, 450},
        LetterboxCase{1280, 1024, 2, 0, 152, 1280, 720},
        // Ratios that do not divide evenly round to the nearest pixel.
        LetterboxCase{1000, 500, 0, 166, 0, 667, 500},
        LetterboxCase{333, 222, 2, 0, 17, 333, 187},
        // Any other index is the whole window.
        LetterboxCase{640, 480, -1, 0, 0, 640, 480},
        LetterboxCase{640, 480, 3, 0, 0, 640, 480}));

// --- keys ------------------------------------------------------------------

class EngineKeys : public ::testing::Test {
protected:
    void TearDown() override { lrkShutDown(); }   // clears the key table
};

TEST_F(EngineKeys, FollowDownAndUp)
{
    EXPECT_FALSE(lrkGetKey(LRK_KEY_ESCAPE));
    lumarack::injectKey(LRK_KEY_ESCAPE, true);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_ESCAPE));
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "other keys are untouched";
    lrkUpdateTimer(); // a frame begins while the key is held
    lumarack::injectKey(LRK_KEY_ESCAPE, false);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_ESCAPE));
}

// lrkUpdateTimer begins each frame; the show reads its keys after it.
TEST_F(EngineKeys, ATapBetweenTwoFramesIsSeenByTheNextFrameOnly)
{
    for (const int key : {LRK_KEY_ESCAPE, LRK_KEY_SPACE, LRK_KEY_F1, LRK_KEY_LEFT, LRK_KEY_RIGHT}) {
        SCOPED_TRACE(key);
        lrkUpdateTimer();
        lumarack::injectKey(key, true);
        lumarack::injectKey(key, false);
        lrkUpdateTimer();
        EXPECT_TRUE(lrkGetKey(key)) << "the frame after the tap sees it";
        lrkUpdateTimer();
        EXPECT_FALSE(lrkGetKey(key)) << "and only that frame";
    }
}

TEST_F(EngineKeys, AHeldKeyReadsHeldOnEveryFrameAndGoesWithItsRelease)
{
    lumarack::injectKey(LRK_KEY_RIGHT, true);
    for (int frame = 0; frame < 5; ++frame) {
        lrkUpdateTimer();
        EXPECT_TRUE(lrkGetKey(LRK_KEY_RIGHT)) << "frame " << frame;
        lumarack::injectKey(LRK_KEY_RIGHT, true, /*repeat=*/true);
    }
    lumarack::injectKey(LRK_KEY_RIGHT, false);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_RIGHT)) << "held past a frame's start: released at once";

    // Auto-repeats do not stretch a tap, and a press while a tap is pending
    // makes it a held key again.
    lrkUpdateTimer();
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE));
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE)) << "pressed again while the tap was pending: held";
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE));
}

TEST_F(EngineKeys, AClearedTapIsNotSeenAgain)
{
    lrkUpdateTimer();
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    ASSERT_TRUE(lrkGetKey(LRK_KEY_SPACE));
    lrkSetKey(LRK_KEY_SPACE, 0);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
}

// What SDL sends once a modal box that took the keyboard has gone, with Space
// (which brought the box up) still held or let go while the box was up. The
// box is the sink's: only that one was asked for matters to the key table.
void ignoreBox(const char*, const char*, platform::BoxIcon, void*) {}

class EngineKeysOverABox : public EngineKeys {
protected:
    void SetUp() override
    {
        platform::setMessageBoxSink(ignoreBox, nullptr);
        lrkUpdateTimer();
        lumarack::injectKey(LRK_KEY_SPACE, true);
        lrkUpdateTimer();
        // As the show does: the key is cleared, then the box is shown.
        ASSERT_TRUE(lrkGetKey(LRK_KEY_SPACE));
        lrkSetKey(LRK_KEY_SPACE, 0);
        platform::messageBox(nullptr, "state", "", platform::BoxIcon::None);
    }
    void TearDown() override
    {
        platform::setMessageBoxSink(nullptr, nullptr);
        EngineKeys::TearDown();
    }

    bool held[256] = {};

    // SDL's reset when the focus went (a release) and, with the focus back,
    // its report of a key still held as a fresh press.
    void resetAndRefocus(bool spaceStillHeld)
    {
        lumarack::injectKey(LRK_KEY_SPACE, false);
        lumarack::detail::keyboardFocusLost();
        held[LRK_KEY_SPACE] = spaceStillHeld;
        lumarack::detail::keyboardFocusGained(held);
        if (spaceStillHeld)
            lumarack::injectKey(LRK_KEY_SPACE, true);
    }

    // Every frame until the viewer lets go reads Space up.
    void expectSpaceUpWhileHeld()
    {
        for (int frame = 0; frame < 4; ++frame) {
            lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
            lrkUpdateTimer();
            EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "frame " << frame << " would show a second box";
        }
    }

    void expectAFreshPressCounts()
    {
        lumarack::injectKey(LRK_KEY_SPACE, true);
        lrkUpdateTimer();
        EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE)) << "a new press after the release is a new box";
    }
};

TEST_F(EngineKeysOverABox, HeldWithoutAFocusResetOneBoxUntilReleased)
{
    expectSpaceUpWhileHeld();
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, HeldThroughSdlsResetAndRefocusOneBoxUntilReleased)
{
    resetAndRefocus(/*spaceStillHeld=*/true);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "SDL's fresh press of the held key is no new press";
    expectSpaceUpWhileHeld();
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, HeldThroughSdlsResetWithTheFocusNotBackOneBoxUntilReleased)
{
    // Without a window manager the focus may not come back; the keys still
    // reach the window under the pointer.
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lumarack::detail::keyboardFocusLost();
    lumarack::injectKey(LRK_KEY_SPACE, true);
    expectSpaceUpWhileHeld();
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lrkUpdateTimer();
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, LetGoWhileTheBoxWasUpTheNextPressCounts)
{
    resetAndRefocus(/*spaceStillHeld=*/false);
    lrkUpdateTimer();
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    expectAFreshPressCounts();
}

TEST_F(EngineKeysOverABox, AKeyNotHeldWhenTheBoxCameUpCountsAtOnce)
{
    // Esc was not held when the box came up: its first press counts.
    lumarack::injectKey(LRK_KEY_ESCAPE, true);
    lrkUpdateTimer();
    EXPECT_TRUE(lrkGetKey(LRK_KEY_ESCAPE));
}

TEST_F(EngineKeys, ClearedKeyStaysClearedThroughAutoRepeatUntilPressedAgain)
{
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lrkSetKey(LRK_KEY_SPACE, 0);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE));
    lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
    lumarack::injectKey(LRK_KEY_SPACE, true, /*repeat=*/true);
    EXPECT_FALSE(lrkGetKey(LRK_KEY_SPACE)) << "auto-repeat of the held key must not set it again";
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lumarack::injectKey(LRK_KEY_SPACE, true);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_SPACE)) << "a fresh press sets it";
}

TEST_F(EngineKeys, FreshPressAfterClearSetsItEvenWithoutARelease)
{
    // A release lost (focus change) must not leave the key dead.
    lumarack::injectKey('A', true);
    lrkSetKey('A', 0);
    lumarack::injectKey('A', true, /*repeat=*/false);
    EXPECT_TRUE(lrkGetKey('A'));
}

TEST_F(EngineKeys, RepeatOfAKeyNotClearedKeepsItDown)
{
    lumarack::injectKey(LRK_KEY_F1, true);
    lumarack::injectKey(LRK_KEY_F1, true, true);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_F1));
}

TEST_F(EngineKeys, SetKeyNonZeroSetsAndOutOfRangeCodesAreIgnored)
{
    lrkSetKey(LRK_KEY_LEFT, 1);
    EXPECT_TRUE(lrkGetKey(LRK_KEY_LEFT));
    lrkSetKey(-5, 1);
    lrkSetKey(4096, 1);
    lumarack::injectKey(300, true);
    EXPECT_FALSE(lrkGetKey(-5));
    EXPECT_FALSE(lrkGetKey(4096));
    EXPECT_FALSE(lrkGetKey(300));
}

// The SDL key codes the engine maps, checked against the Windows codes the
// demo asks for.
TEST(EngineKeyMapping, SdlKeycodesGiveWindowsVirtualKeys)
{
    struct Case {
        std::int32_t sdl;
        int vk;
    };
    const Case cases[] = {
        {27, 27},                  // SDLK_ESCAPE
        {' ', 32},                 // SDLK_SPACE
        {'a', 'A'}, {'m', 'M'}, {'z', 'Z'},
        {'0', '0'}, {'9', '9'},
        {0x40000050, 37},          // SDLK_LEFT
        {0x4000004F, 39},          // SDLK_RIGHT
        {0x40000052, 38},          // SDLK_UP
        {0x40000051, 40},          // SDLK_DOWN
        {0x4000003A, 112},         // SDLK_F1
        {0x40000045, 123},         // SDLK_F12
        {13, 13},                  // SDLK_RETURN
        {0x40000048, 19},          // SDLK_PAUSE
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::virtualKeyFromSdlKeycode(c.sdl), c.vk) << "SDL key code " << c.sdl;
    EXPECT_EQ(platform::virtualKeyFromSdlKeycode(0x40000101), 0) << "unmapped keys read 0";
}

// --- effects ---------------------------------------------------------------

class Recorder : public QUILLBAR_LUMARACK::Base {
public:
    explicit Recorder(std::vector<std::string>* journal = nullptr, std::string tag = {}, bool initResult = true)
        : journal_(journal), tag_(std::move(tag)), initResult_(initResult) {}
    bool init(unsigned long s, unsigned long e) override
    {
        ++inits;
        initStart = s;
        initEnd = e;
        Base::init(s, e);
        return initResult_;
    }
    void draw() override
    {
        ++draws;
        drawnAt.push_back(time);
        if (journal_ != nullptr)
            journal_->push_back(tag_);
    }
    void render(float) override {}

    int inits = 0;
    int draws = 0;
    unsigned long initStart = 0, initEnd = 0;
    std::vector<float> drawnAt;

private:
    std::vector<std::string>* journal_;
    std::string tag_;
    bool initResult_;
};

class EngineEffects : public ::testing::Test {
protected:
    void SetUp() override { lumarack::enableDrivenMode(); }
    void TearDown() override { lrkShutDown(); }   // forgets the schedule
    static void runAt(double ms)
    {
        lumarack::setDrivenClock(ms, 0.016f);
        lrkUpdateTimer();
        lrkRun();
    }
};

TEST_F(EngineEffects, InitGetsTheSpanOnceAndTheBaseStoresIt)
{
    Recorder effect;
    lrkAddEffect(1000, 2000, 0, "first", &effect);
    lrkInitEffects();
    lrkInitEffects();
    EXPECT_EQ(effect.inits, 1);
    EXPECT_EQ(effect.initStart, 1000u);
    EXPECT_EQ(effect.initEnd, 2000u);
    EXPECT_EQ(effect.start, 1000u);
    EXPECT_EQ(effect.end, 2000u);
}

TEST_F(EngineEffects, DrawnExactlyWhileTheSpanHoldsTheTimeBothEndsIncluded)
{
    Recorder effect;
    lrkAddEffect(1000, 2000, 0, "first", &effect);
    lrkInitEffects();
    struct Step {
        double ms;
        bool drawn;
    };
    const Step steps[] = {{0, false},    {999, false},  {999.9, false}, {1000, true},
                          {1500, true},  {2000, true},  {2000.9, true}, {2001, false},
                          {-5, false},   {137500, false}};
    for (const Step& s : steps) {
        const int before = effect.draws;
        runAt(s.ms);
        EXPECT_EQ(effect.draws - before, s.drawn ? 1 : 0) << "at " << s.ms << " ms";
        EXPECT_EQ(effect.time, static_cast<float>(static_cast<int>(s.ms))) << "time is kept current at " << s.ms;
    }
}

TEST_F(EngineEffects, TimeIsCurrentWhenDrawIsCalled)
{
    Recorder effect;
    lrkAddEffect(0, 138000, 0, "first", &effect);
    lrkInitEffects();
    runAt(0);
    runAt(1234.5);
    runAt(138000);
    EXPECT_EQ(effect.drawnAt, (std::vector<float>{0.0f, 1234.0f, 138000.0f}));
}

TEST_F(EngineEffects, OverlappingEffectsDrawInRegistrationOrder)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
    lrkAddEffect(0, 500, 0, "a", &a);
    lrkAddEffect(100, 300, 0, "b", &b);
    lrkAddEffect(200, 900, 0, "c", &c);
    lrkInitEffects();
    runAt(250);
    runAt(600);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "c"}));
}

TEST_F(EngineEffects, FailedInitIsLoggedAndNotDrawn)
{
    LogCapture log;
    Recorder broken(nullptr, {}, /*initResult=*/false), fine;
    lrkAddEffect(0, 1000, 0, "broken", &broken);
    lrkAddEffect(0, 1000, 0, "fine", &fine);
    lrkInitEffects();
    runAt(10);
    EXPECT_EQ(broken.draws, 0);
    EXPECT_EQ(fine.draws, 1);
    EXPECT_EQ(log.count("\"broken\""), 1) << log.all();
}

TEST_F(EngineEffects, ShutDownForgetsTheScheduleButNotTheEffect)
{
    Recorder effect;
    lrkAddEffect(0, 1000, 0, "first", &effect);
    lrkInitEffects();
    lrkShutDown();
    runAt(10);
    EXPECT_EQ(effect.draws, 0);
}

// --- log -------------------------------------------------------------------

TEST(EngineLog, SinkGetsTheFormattedTextAsIs)
{
    LogCapture log;
    lrkMsg("ShaderManager::create(): %s %d %.2f\n", "created", 10, 0.5);
    lrkMsg("no newline");
    const std::string longText(3000, 'x');
    lrkMsg("%s|end", longText.c_str());
    ASSERT_EQ(log.messages().size(), 3u);
    EXPECT_EQ(log.messages()[0], "ShaderManager::create(): created 10 0.50\n");
    EXPECT_EQ(log.messages()[1], "no newline");
    EXPECT_EQ(log.messages()[2], longText + "|end") << "long messages are not cut";
}

class EngineLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveEnv("XDG_STATE_HOME", savedXdg_, hadXdg_);
        saveEnv("HOME", savedHome_, hadHome_);
    }
    void TearDown() override
    {
        restoreEnv("XDG_STATE_HOME", savedXdg_, hadXdg_);
        restoreEnv("HOME", savedHome_, hadHome_);
        lrkMsg("%s", "");   // lets the log reopen at the restored place
    }
    static void saveEnv(const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = v != nullptr ? v : "";
    }
    static void restoreEnv(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    ScratchDir dir_;

private:
    std::string savedXdg_, savedHome_;
    bool hadXdg_ = false, hadHome_ = false;
};

TEST_F(EngineLogFile, DefaultSinkWritesStderrAndAppendsToTheStateLog)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    writeFile(dir_.file("m3917/m3917.log"), "earlier run\n");
    ::testing::internal::CaptureStderr();
    lrkMsg("first %d\n", 1);
    lrkMsg("second\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "first 1\nsecond\n") << "the run's header is for the file only";
    const std::string log = readFile(dir_.file("m3917/m3917.log"));
    ASSERT_EQ(log.rfind("earlier run\n", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.find('\n', 12) + 1), "first 1\nsecond\n") << log;
}

// "=== m3917 <version>, run started YYYY-MM-DD HH:MM:SS +HHMM (process N) ==="
TEST_F(EngineLogFile, EachRunsPartBeginsWithTheDateTimeAndVersion)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    writeFile(dir_.file("m3917/m3917.log"), "earlier run\n");
    ::testing::internal::CaptureStderr();
    lrkMsg("a line\n");
    ::testing::internal::GetCapturedStderr();
    const std::string log = readFile(dir_.file("m3917/m3917.log"));
    EXPECT_THAT(log, ::testing::MatchesRegex("earlier run\n=== m3917 [^ ,]+, run started "
                                             "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [-+][0-9]{4} "
                                             "\\(process [0-9]+\\) ===\na line\n"));
}

TEST_F(EngineLogFile, StaysBelowItsLimitByBeginningAfreshAndKeepingOneOlderFile)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    const std::string path = dir_.file("m3917/m3917.log");
    const long limit = 4096;
    lumarack::detail::setLogSizeLimit(limit);
    // A file left past the limit by earlier runs is moved aside at once.
    writeFile(path, std::string(5000, 'x') + "\n");
    ::testing::internal::CaptureStderr();
    lrkMsg("first\n");
    std::string old = readFile(path + ".1");
    EXPECT_EQ(old.size(), 5001u);
    EXPECT_NE(readFile(path).find("first\n"), std::string::npos);

    // And one this run grows past the limit.
    const std::string line(99, 'y');
    for (int i = 0; i < 200; ++i)
        lrkMsg("%03d %s\n", i, line.c_str());
    ::testing::internal::GetCapturedStderr();
    lumarack::detail::setLogSizeLimit(0);

    const std::string now = readFile(path);
    old = readFile(path + ".1");
    EXPECT_LT(static_cast<long>(now.size()), limit + 200);
    EXPECT_LT(static_cast<long>(old.size()), limit + 200);
    EXPECT_EQ(old.find(std::string(5000, 'x')), std::string::npos) << "only one older file is kept";
    EXPECT_EQ(now.rfind("=== m3917 ", 0), 0u) << "a file begun afresh opens with the header";
    EXPECT_NE(now.find(", run continued "), std::string::npos) << now.substr(0, 200);
    EXPECT_NE(now.find("199 " + line + "\n"), std::string::npos) << "the newest lines are kept";
    // The two files together hold at least the limit's worth of the newest
    // lines, none lost where one file ends and the next begins.
    for (int i = 200 - limit / 100; i < 200; ++i) {
        char head[8];
        std::snprintf(head, sizeof head, "%03d ", i);
        const std::string wanted = head + line + "\n";
        EXPECT_TRUE(now.find(wanted) != std::string::npos || old.find(wanted) != std::string::npos) << "line " << i;
    }
}

TEST_F(EngineLogFile, AFileThatCannotBeWrittenIsSaidOnceOnStandardError)
{
    // The state directory is a file: no log can be made under it.
    writeFile(dir_.file("not-a-dir"), "");
    setenv("XDG_STATE_HOME", dir_.file("not-a-dir").c_str(), 1);
    ::testing::internal::CaptureStderr();
    lrkMsg("one\n");
    lrkMsg("two\n");
    lrkMsg("three\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string said = "cannot write the log file";
    const std::size_t first = err.find(said);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(said, first + 1), std::string::npos) << "said more than once:\n" << err;
    EXPECT_NE(err.find("one\n"), std::string::npos);
    EXPECT_NE(err.find("three\n"), std::string::npos) << "the messages still reach standard error";
}

TEST_F(EngineLogFile, WithoutXdgStateHomeTheLogIsUnderHome)
{
    // A relative XDG_STATE_HOME is invalid and ignored, like an unset one.
    setenv("XDG_STATE_HOME", "relative/dir", 1);
    setenv("HOME", dir_.path().c_str(), 1);
    ::testing::internal::CaptureStderr();
    lrkMsg("into home\n");
    ::testing::internal::GetCapturedStderr();
    const std::string log = readFile(dir_.file(".local/state/m3917/m3917.log"));
    EXPECT_EQ(log.substr(log.find('\n') + 1), "into home\n") << log;
}

TEST_F(EngineLogFile, AnInstalledSinkReplacesBothStderrAndTheFile)
{
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    {
        LogCapture log;
        ::testing::internal::CaptureStderr();
        lrkMsg("only to the sink\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(log.messages(), std::vector<std::string>{"only to the sink\n"});
    }
    EXPECT_EQ(readFile(dir_.file("m3917/m3917.log")), "");
}

// --- message boxes ---------------------------------------------------------

TEST(EngineMessageBox, SinkReceivesTextCaptionAndIcon)
{
    BoxCapture boxes;
    platform::messageBox(nullptr, "Some needed OpenGL extensions could not be found.", "ERROR",
                         platform::BoxIcon::Warning);
    platform::messageBox(nullptr, "state 3", "Info", platform::BoxIcon::Information);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "Some needed OpenGL extensions could not be found.");
    EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(boxes.boxes()[1].icon, platform::BoxIcon::Information);
}

TEST(EngineMessageBox, DrivenModeWithoutASinkWritesTheBoxToStderr)
{
    lumarack::enableDrivenMode();
    ::testing::internal::CaptureStderr();
    platform::messageBox(nullptr, "the text", "the caption", platform::BoxIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[the caption] the text\n");
}

// The on-screen box the program installs (the live show's GTK dialog): it
// gets the box as asked, and once it has shown it nothing else does. A sink
// or the off-screen mode still comes first.
struct InstalledBox {
    static inline std::vector<RecordedBox> shown;
    static inline void* owner = nullptr;
    static bool show(void* boxOwner, const char* text, const char* caption, platform::BoxIcon icon)
    {
        owner = boxOwner;
        shown.push_back(RecordedBox{text, caption, icon});
        return true;
    }
};

class EngineOnScreenBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Driven mode (an earlier test's, in the same process) keeps boxes
        // off the screen.
        platform::setMessageBoxesOffScreen(false);
        InstalledBox::shown.clear();
        platform::setOnScreenBox(&InstalledBox::show);
    }
    void TearDown() override
    {
        platform::setOnScreenBox(nullptr);
        platform::setMessageBoxesOffScreen(false);
    }
};

TEST_F(EngineOnScreenBox, ShowsTheBoxAsAskedAndNothingElseDoes)
{
    int window = 0;
    const unsigned before = platform::messageBoxesShown();
    ::testing::internal::CaptureStderr();
    platform::messageBox(&window, "the text", "the caption", platform::BoxIcon::Warning);
    EXPECT_EQ(InstalledBox::owner, &window);
    platform::messageBox(nullptr, nullptr, nullptr, platform::BoxIcon::None);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(InstalledBox::shown.size(), 2u);
    EXPECT_EQ(InstalledBox::shown[0].text, "the text");
    EXPECT_EQ(InstalledBox::shown[0].caption, "the caption");
    EXPECT_EQ(InstalledBox::shown[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(InstalledBox::shown[1].text, "") << "a null text reads as empty";
    EXPECT_EQ(platform::messageBoxesShown(), before + 2);
}

TEST_F(EngineOnScreenBox, ASinkAndTheOffScreenModeComeFirst)
{
    {
        BoxCapture boxes;
        platform::messageBox(nullptr, "to the sink", "", platform::BoxIcon::None);
        EXPECT_EQ(boxes.boxes().size(), 1u);
    }
    platform::setMessageBoxesOffScreen(true);
    ::testing::internal::CaptureStderr();
    platform::messageBox(nullptr, "off the screen", "c", platform::BoxIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[c] off the screen\n");
    EXPECT_TRUE(InstalledBox::shown.empty());
}

TEST(EngineSafety, GammaAndShutDownAreSafeWithoutInit)
{
    lrkSetGamma(0);
    lrkShutDown();
    lrkShutDown();
    EXPECT_EQ(lrkGetHWND(), nullptr);
    EXPECT_EQ(lrkGetHDC(), nullptr);
    // Calls that need the window do nothing rather than crash.
    lrkResetViewport();
    lrkPerspective2D(1, 1);
    lrkPerspective3D();
    lrkSetWindowTitle("x");
}

} // namespace
