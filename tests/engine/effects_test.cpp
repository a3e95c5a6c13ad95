// Effect scheduling on the driven clock: each effect's span, when it is drawn,
// its order, a failed init and what shutdown forgets.
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// Checks the engine's effect scheduling with a fake effect that counts its init and draw calls and
// notes the time at each draw. Each test registers effects, initialises them, then steps the
// driven clock through runAt and compares the records. The effects are locals of the test body, so
// they are gone before TearDown shuts the engine down.
class Recorder : public QUILLBAR_LUMARACK::Base {
public:
    explicit Recorder(std::vector<std::string>* journal = nullptr, std::string tag = {}, bool initResult = true)
        : journal_(journal), tag_(std::move(tag)), initResult_(initResult)
    {}
    bool init(unsigned long s, unsigned long e) override
    {
        ++inits;
        initStart = s;
        initEnd = e;
        // Called even when initResult_ is false: the failure lies in the return value alone.
        Base::init(s, e);
        return initResult_;
    }
    void draw() override
    {
        ++draws;
        // time is the base's member and is not set here, so this keeps what the engine had stored
        // by the time of the call.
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
    void TearDown() override { lrkShutDown(); } // forgets the schedule
    static void runAt(double ms)
    {
        // The clock goes first, so that the timer update and then the run work with this step's
        // time.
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
    // Fractions are dropped before the span is tested: 999.9 counts as 999 and stays out, 2000.9
    // counts as 2000 and is still in. The step to -5 also turns the clock back.
    const Step steps[] = {{0, false},   {999, false},   {999.9, false}, {1000, true}, {1500, true},
                          {2000, true}, {2000.9, true}, {2001, false},  {-5, false},  {137500, false}};
    for (const Step& s : steps) {
        const int before = effect.draws;
        runAt(s.ms);
        EXPECT_EQ(effect.draws - before, s.drawn ? 1 : 0) << "at " << s.ms << " ms";
        // Checked on undrawn steps too, so time must advance outside the span.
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
    // 250 lies in all three spans, 600 only in c's 200 to 900, hence the second "c".
    runAt(250);
    runAt(600);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "c"}));
}

TEST_F(EngineEffects, FailedInitIsLoggedAndNotDrawn)
{
    LogCapture log;
    // Both get the same span, so only the init result can tell them apart.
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
    // 10 is inside the span, so a surviving schedule would draw here.
    runAt(10);
    EXPECT_EQ(effect.draws, 0);
}

} // namespace
