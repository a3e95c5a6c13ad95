// The engine's queue of key presses (engine/keys.h): every press in order,
// each with Shift and Ctrl as they were at the press, auto-repeats kept, the
// oldest dropped past 64, nothing from a key held over a message box.
#include "engine/driven.h"
#include "engine/keys.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kShift = 16;
constexpr int kCtrl = 17;

std::vector<lumarack::KeyPress> takeAll()
{
    std::vector<lumarack::KeyPress> all;
    lumarack::KeyPress press;
    while (lumarack::takeKeyPress(press))
        all.push_back(press);
    return all;
}

class KeyPresses : public ::testing::Test {
protected:
    void SetUp() override { lumarack::clearKeyPresses(); }
    void TearDown() override { lrkShutDown(); } // clears the key table and the queue
};

TEST_F(KeyPresses, ComeInOrderWithTheModifiersHeldAtEachPress)
{
    // Several presses between two frames, Shift let go before anyone looks.
    lumarack::injectKey(LRK_KEY_RIGHT, true);
    lumarack::injectKey(LRK_KEY_RIGHT, false);
    lumarack::injectKey(kShift, true);
    lumarack::injectKey(LRK_KEY_RIGHT, true);
    lumarack::injectKey(LRK_KEY_RIGHT, false);
    lumarack::injectKey(kShift, false);
    lumarack::injectKey(kCtrl, true);
    lumarack::injectKey(LRK_KEY_LEFT, true);
    lumarack::injectKey(LRK_KEY_LEFT, true, true); // an auto-repeat
    lumarack::injectKey(LRK_KEY_LEFT, false);
    lumarack::injectKey(kCtrl, false);

    struct Expected {
        int key;
        bool shift;
        bool ctrl;
    };
    const Expected expected[] = {
        {LRK_KEY_RIGHT, false, false}, {kShift, true, false},       {LRK_KEY_RIGHT, true, false},
        {kCtrl, false, true},          {LRK_KEY_LEFT, false, true}, {LRK_KEY_LEFT, false, true},
    };
    const std::vector<lumarack::KeyPress> got = takeAll();
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].key, expected[i].key) << i;
        EXPECT_EQ(got[i].shift, expected[i].shift) << i;
        EXPECT_EQ(got[i].ctrl, expected[i].ctrl) << i;
    }
    lumarack::KeyPress none;
    EXPECT_FALSE(lumarack::takeKeyPress(none));
}

TEST_F(KeyPresses, KeepTheNewestSixtyFour)
{
    for (int i = 0; i < 70; ++i) {
        lumarack::injectKey('A' + i % 26, true);
        lumarack::injectKey('A' + i % 26, false);
    }
    const std::vector<lumarack::KeyPress> got = takeAll();
    ASSERT_EQ(got.size(), 64u);
    EXPECT_EQ(got.front().key, 'A' + 6);
    EXPECT_EQ(got.back().key, 'A' + 69 % 26);
}

TEST_F(KeyPresses, ClearingEmptiesTheQueue)
{
    lumarack::injectKey(LRK_KEY_SPACE, true);
    lumarack::injectKey(LRK_KEY_SPACE, false);
    lumarack::clearKeyPresses();
    EXPECT_TRUE(takeAll().empty());
}

TEST_F(KeyPresses, AKeyHeldOverAMessageBoxIsNotPressedAgain)
{
    platform::setMessageBoxesOffScreen(true);
    lumarack::injectKey(LRK_KEY_SPACE, true);
    platform::messageBox(nullptr, "box", "", platform::BoxIcon::None);
    lumarack::injectKey(LRK_KEY_SPACE, true); // SDL's fresh press on the focus coming back
    lumarack::injectKey(LRK_KEY_SPACE, false);
    platform::setMessageBoxesOffScreen(false);
    const std::vector<lumarack::KeyPress> got = takeAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, LRK_KEY_SPACE);
}

} // namespace
