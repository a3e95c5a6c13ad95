// The message-box sink, and driven mode's boxes on standard error.
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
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
    // The checks below index both boxes, so the test has to stop here if one is missing.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "Some needed OpenGL extensions could not be found.");
    EXPECT_EQ(boxes.boxes()[0].caption, "ERROR");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(boxes.boxes()[1].icon, platform::BoxIcon::Information);
}

TEST(EngineMessageBox, DrivenModeWithoutASinkWritesTheBoxToStderr)
{
    // This mode stays on for the rest of the process, which is why the EngineOnScreenBox fixture
    // turns the off-screen setting off again.
    lumarack::enableDrivenMode();
    ::testing::internal::CaptureStderr();
    platform::messageBox(nullptr, "the text", "the caption", platform::BoxIcon::Error);
    // The format is the caption in square brackets, a space, the text and a newline; the icon
    // leaves no trace in it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[the caption] the text\n");
}

// The on-screen box the program installs (the live show's GTK dialog): it
// gets the box as asked, and once it has shown it nothing else does. A sink
// or the off-screen mode still comes first.
struct InstalledBox {
    // The box is installed as a plain function pointer, which can carry no object, so what it
    // receives is kept in static members.
    static inline std::vector<RecordedBox> shown;
    static inline void* owner = nullptr;
    static bool show(void* boxOwner, const char* text, const char* caption, platform::BoxIcon icon)
    {
        owner = boxOwner;
        shown.push_back(RecordedBox{text, caption, icon});
        // Returning true reports the box as shown, and nothing may then be written to standard
        // error for it.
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
        // The list is static and outlives each test, so boxes from an earlier one would otherwise
        // be counted again.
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
    // The count runs on through the whole process, so only its growth can be checked: two calls
    // must add two.
    const unsigned before = platform::messageBoxesShown();
    ::testing::internal::CaptureStderr();
    platform::messageBox(&window, "the text", "the caption", platform::BoxIcon::Warning);
    // `owner` holds the latest call's value only, so it is checked before the second box replaces
    // it with null.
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
        // The inner scope ends the capture before the next part; with the sink still in place, the
        // next box would go to it and not to standard error.
        BoxCapture boxes;
        platform::messageBox(nullptr, "to the sink", "", platform::BoxIcon::None);
        EXPECT_EQ(boxes.boxes().size(), 1u);
    }
    platform::setMessageBoxesOffScreen(true);
    ::testing::internal::CaptureStderr();
    platform::messageBox(nullptr, "off the screen", "c", platform::BoxIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[c] off the screen\n");
    // The on-screen box was installed all along, so an empty list means that neither of the two
    // boxes reached it.
    EXPECT_TRUE(InstalledBox::shown.empty());
}

} // namespace
