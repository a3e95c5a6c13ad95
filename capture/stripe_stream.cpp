// A stripe part's stream: see stripe_stream.h.
#include "capture/stripe_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace capture {

namespace {

// Builds and reads the opening of a part's stream: a tagged line with a byte count, then that many
// bytes of manifest. readStripeHeader gets the line and the manifest through readExactly and has
// parseStripeHeader check the count in between, leaving the descriptor at the first frame byte.
const std::string kTag = "m3917-stripe ";
// A manifest without digests is a few kilobytes; anything far beyond is not
// one.
constexpr std::size_t kMaxManifest = 1 << 20;

} // namespace

std::string stripeHeader(const std::string& manifestText)
{
    return kTag + std::to_string(manifestText.size()) + "\n" + manifestText;
}

bool parseStripeHeader(const std::string& line, std::size_t& manifestLength)
{
    if (line.compare(0, kTag.size(), kTag) != 0 || line.size() == kTag.size())
        return false;
    const char* first = line.data() + kTag.size();
    const char* last = line.data() + line.size();
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(first, last, length);
    // from_chars accepts no sign or leading space, and "12x" fails because end stops short of
    // last.
    if (ec != std::errc() || end != last || length == 0 || length > kMaxManifest)
        return false;
    manifestLength = length;
    return true;
}

bool readExactly(int fd, std::uint8_t* bytes, std::size_t size, const std::function<bool()>& stop)
{
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            return false;
        // A timeout and an interrupted poll both land here: stop is asked, then the wait starts
        // again with the bytes read so far kept.
        if (ready <= 0) {
            if (stop && stop())
                return false;
            continue;
        }
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the stream ended before size bytes had come, which counts as failure even if
        // some were stored.
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readStripeHeader(int fd, std::string& manifestText, const std::function<bool()>& stop)
{
    // The line a byte at a time: it is short, and nothing after it may be
    // taken from the stream.
    std::string line;
    for (;;) {
        std::uint8_t c = 0;
        if (!readExactly(fd, &c, 1, stop))
            return false;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
        // Bounds the memory and time spent on a stream that has no line end.
        if (line.size() > 64)
            return false;
    }
    std::size_t length = 0;
    if (!parseStripeHeader(line, length))
        return false;
    std::vector<std::uint8_t> text(length);
    if (!readExactly(fd, text.data(), text.size(), stop))
        return false;
    manifestText.assign(text.begin(), text.end());
    return true;
}

} // namespace capture
