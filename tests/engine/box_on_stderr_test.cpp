// A message box written to standard error (driven mode, or no display to put
// it on): its text and caption can name an archive's member or a file, so a
// control character in them is shown as \xNN, as in the log.
#include "engine/driven.h"
#include "engine_test_support.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

TEST(BoxOnStderr, ShowsControlCharactersEscaped)
{
    lumarack::enableDrivenMode();
    ::testing::internal::CaptureStderr();
    platform::messageBox(nullptr, "member \x1b[2J\rgone\nsecond line", "cap\x1b]0;t\x07", platform::BoxIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[cap\\x1b]0;t\\x07] member \\x1b[2J\\x0dgone\nsecond line\n");
}

} // namespace
