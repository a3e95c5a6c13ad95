// The GL start-up as a step of its own: startGl does every capability check
// and lookup, so RenderTargets::init after it looks nothing up and logs
// nothing, and RenderTargets::init without it ends the process with a line
// saying so instead of calling through an empty slot. Real Mesa.
#include "gl_support.h"

#include "render/gl_extensions.h"
#include "render/screen_size.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

using namespace rendertest;
using ::testing::HasSubstr;

namespace {

class GlStartupStep : public EngineTest {};

TEST_F(GlStartupStep, AfterItTheTargetsLookNothingUpAndLogNothing)
{
    startGl();
    ASSERT_THAT(takeLog(), HasSubstr("GFX CARD Vendor: "));
    ASSERT_NE(GlExtensions::glGenFramebuffersEXT, nullptr);
    ASSERT_NE(GlExtensions::glCreateProgramObjectARB, nullptr);

    // Every lookup from here on is recorded; the targets must need none.
    installFakeDriver({});
    setScreenSize(64, 48);
    targets.init();

    EXPECT_TRUE(lookedUp().empty()) << lookedUp().front();
    EXPECT_EQ(takeLog(), "");
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_TRUE(targets.initialised);
    EXPECT_NE(targets.screenTexture, 0u);
    EXPECT_NE(targets.screenFramebuffer, 0u);
}

TEST_F(GlStartupStep, TheTargetsWithoutItEndTheProcessSayingSo)
{
    // A fresh process: nothing of this one's start-up carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sendLogAndBoxesToStderr();
            setScreenSize(64, 48);
            RenderTargets early;
            early.init();
        },
        ::testing::KilledBySignal(SIGABRT), "RenderTargets::init\\(\\): called before the GL start-up");
}

} // namespace
