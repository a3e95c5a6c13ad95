// A stripe part's stream: its header line, and reading whole frames from a
// pipe whose writer may stop half way.
#include "capture/stripe_stream.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

namespace {

// The tests here hold three promises of the stream: a header names its manifest's length, a read
// gives a whole frame or fails, and a waiting read can be called off.
TEST(StripeStream, HeaderLines)
{
    struct Case {
        std::string line;
        bool ok;
        std::size_t length;
    };
    // Lengths run from 1 to 1048576 inclusive, and one more is refused. The prefix is
    // case-sensitive, the number must fill the rest of the line, and a number too long for any
    // integer type is refused instead of wrapping round to a small length.
    const Case cases[] = {
        {"m3917-stripe 820", true, 820},
        {"m3917-stripe 1", true, 1},
        {"m3917-stripe 1048576", true, 1048576},
        {"m3917-stripe 1048577", false, 0}, // far beyond a manifest
        {"m3917-stripe 0", false, 0},
        {"m3917-stripe ", false, 0},
        {"m3917-stripe -5", false, 0},
        {"m3917-stripe 12x", false, 0},
        {"m3917-stripe 99999999999999999999999", false, 0},
        {"M3917-STRIPE 820", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        std::size_t length = 0;
        EXPECT_EQ(capture::parseStripeHeader(c.line, length), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(length, c.length) << c.line;
        }
    }
    // A header is one line, a newline, then the manifest itself. The parser takes the line without
    // its newline, and the length counts only the manifest: {"a": 1} is 8 bytes.
    const std::string header = capture::stripeHeader("{\"a\": 1}");
    std::size_t length = 0;
    ASSERT_TRUE(capture::parseStripeHeader(header.substr(0, header.find('\n')), length));
    EXPECT_EQ(header.substr(header.find('\n') + 1), "{\"a\": 1}");
    EXPECT_EQ(length, 8u);
}

TEST(StripeStream, WholeFramesAreReadAndAShortOneIsNot)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string manifest = "{\"frames\": \"two and a half\"}";
    const std::string header = capture::stripeHeader(manifest);
    // More than a pipe holds, so that the reader waits on the writer.
    const std::size_t frame = 300000;
    // Writing needs its own thread: the 750000 bytes don't fit in the pipe, so a write from the
    // reading thread would block for ever. Closing ends[1] afterwards is what gives the reader an
    // end of file.
    std::thread writer([&] {
        std::vector<std::uint8_t> bytes(frame * 2 + frame / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        EXPECT_TRUE(platform::writeAll(ends[1], reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
        EXPECT_TRUE(platform::writeAll(ends[1], bytes.data(), bytes.size()));
        ::close(ends[1]);
    });
    std::string text;
    ASSERT_TRUE(capture::readStripeHeader(ends[0], text, nullptr));
    EXPECT_EQ(text, manifest);
    std::vector<std::uint8_t> got(frame);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(capture::readExactly(ends[0], got.data(), got.size(), nullptr)) << "frame " << k;
        // Byte i of the stream is i * 7 cut to 8 bits, so frame 0 starts with 0 and frame 1 with
        // 2100000 mod 256 = 32. A read that lost or repeated a few bytes between frames would show
        // here.
        EXPECT_EQ(got[0], static_cast<std::uint8_t>(k * frame * 7));
        EXPECT_EQ(got[frame - 1], static_cast<std::uint8_t>((k * frame + frame - 1) * 7));
    }
    EXPECT_FALSE(capture::readExactly(ends[0], got.data(), got.size(), nullptr)) << "half a frame, then the end";
    writer.join();
    ::close(ends[0]);
}

TEST(StripeStream, AReadStopsWhenAsked)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The callback says stop on its third call. A count of exactly 3 shows that the read keeps
    // asking while no data comes, and doesn't ask again once told to stop.
    int asked = 0;
    std::uint8_t byte = 0;
    // Nothing ever comes; the writer's end stays open.
    EXPECT_FALSE(capture::readExactly(ends[0], &byte, 1, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    std::string text;
    // The 13 bytes include the newline. The writer's end is still open and no stop callback is
    // given, so the refusal has to come from the line itself, not from an end of file.
    ASSERT_TRUE(platform::writeAll(ends[1], reinterpret_cast<const std::uint8_t*>("not a header\n"), 13));
    EXPECT_FALSE(capture::readStripeHeader(ends[0], text, nullptr));
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
