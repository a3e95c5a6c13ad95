// stripe_stream.h: what a `frames --stripe I/K` part writes on its standard
// output and `video --jobs` reads: one header line "m3917-stripe LENGTH",
// the part's manifest (program, data, driver; LENGTH bytes of JSON), then
// its frames one after another, each width * height * 4 bytes of RGBA with
// rows top-down, as the video encoder takes them.
//
// The part (runStripe, capture_commands.cpp) writes; the parent
// (capture_jobs.cpp) reads every part's stream in turn, frame n from part
// n mod K + 1. The pipe between them holds back a part that runs ahead, so
// no frame is ever kept on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace capture {

// The header line and manifest that open a stream.
std::string stripeHeader(const std::string& manifestText);

// The manifest's length from the header line (without its '\n'); false for
// anything that is not a header of this format or too long a manifest.
bool parseStripeHeader(const std::string& line, std::size_t& manifestLength);

// Exactly `size` bytes from `fd`, waiting as long as they take; false at the
// end of the stream or on an error, or as soon as `stop()` says so (it is
// asked every tenth of a second while nothing comes).
bool readExactly(int fd, std::uint8_t* bytes, std::size_t size, const std::function<bool()>& stop);

// The header's line and manifest from `fd`; false as readExactly, or when
// the header is not one.
bool readStripeHeader(int fd, std::string& manifestText, const std::function<bool()>& stop);

} // namespace capture
