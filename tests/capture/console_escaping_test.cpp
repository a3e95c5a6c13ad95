// What the capture tool prints on standard error from outside text (the
// engine's log, message boxes, its own lines naming paths): terminal control
// characters shown as \xNN, never raw.
#include "engine/lumarack.h"
#include "platform/platform.h"
#include "capture/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A hostile archive's member name: retitles the terminal, then wipes the line.
const std::string kHostile = "\x1b]0;owned\x07\r\x1b[2K";
const std::string kShown = "\\x1b]0;owned\\x07\\x0d\\x1b[2K";

std::string printed(void (*say)())
{
    capture::installConsole();
    ::testing::internal::CaptureStderr();
    say();
    capture::reportHeldBackLines();
    return ::testing::internal::GetCapturedStderr();
}

TEST(ConsoleEscaping, TheEnginesLogLineIsEscaped)
{
    const std::string err = printed([] { lrkMsg("lrkUploadTextures(): \"%s.png\" is broken\n", kHostile.c_str()); });
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_NE(err.find(kShown), std::string::npos) << err;
}

TEST(ConsoleEscaping, AMessageBoxIsEscaped)
{
    const std::string err = printed([] {
        platform::messageBox(nullptr, ("\"" + kHostile + "\" cannot be read").c_str(), kHostile.c_str(),
                             platform::BoxIcon::Error);
    });
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
    EXPECT_NE(err.find(kShown + "\" cannot be read"), std::string::npos) << err;
}

TEST(ConsoleEscaping, TheToolsOwnLineIsEscaped)
{
    const std::string err = printed([] { capture::say("wrote " + kHostile + ".png"); });
    EXPECT_EQ(err, "m3917-capture: wrote " + kShown + ".png\n");
}

} // namespace
