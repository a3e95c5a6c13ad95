// The message-box sink, and driven mode's boxes on standard error.
#include "engine/driven.h"
#include "engine_test_support.h"
#include "host/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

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

} // namespace
