// The escaping of outside text: see terminal_text.h.
#include "common/terminal_text.h"

namespace terminal_text {

namespace {

// The length of the well-formed UTF-8 sequence starting text[at], or 0 when
// the bytes there are not one (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    // Reads through unsigned char, because a plain char may be signed and a byte such as 0xE2
    // would then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned long value = 0;
    // C0 and C1 are left out as leads: they could only encode values below 0x80, so two-byte
    // overlong forms end here and the later overlong test needs just lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to at + length - 1; a sequence cut off by the end
    // of the text counts as malformed.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, ED A0 80 to 0xD800 and F4
    // 90 80 80 to 0x110000.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF)
        return 0;
    return length;
}

void appendEscaped(std::string& out, unsigned char byte)
{
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0Fu];
}

// Where the character at `at` ends: one byte for ASCII and for a byte that
// is not UTF-8, else the sequence.
std::size_t characterEnd(std::string_view text, std::size_t at)
{
    const std::size_t length = utf8SequenceLength(text, at);
    return at + (length == 0 ? 1 : length);
}

} // namespace

std::string escapeControls(std::string_view text, bool keepLineBreaks)
{
    std::string out;
    // A lower bound only, since an escaped byte grows to four characters.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const bool lineBreak = c == '\n' || c == '\t';
            if ((c >= 0x20 && c != 0x7F) || (lineBreak && keepLineBreaks))
                out += static_cast<char>(c);
            else
                appendEscaped(out, c);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        // U+0080..U+009F are C1 controls: C2 80 .. C2 9F.
        const bool c1Control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || c1Control) {
            // A malformed sequence gives up just its first byte, so C3 41 becomes \xc3 followed by
            // a plain A; a C1 control has both bytes escaped.
            const std::size_t end = length == 0 ? i + 1 : i + length;
            for (; i < end; ++i)
                appendEscaped(out, static_cast<unsigned char>(text[i]));
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// Needs a null-terminated, writable buffer. One '?' replaces one byte, so the length stays the
// same, and writes land only on bytes already classified, though the view reads the same memory.
void blankControls(char* text, bool keepLineBreaks)
{
    const std::string_view view(text);
    for (std::size_t i = 0; i < view.size();) {
        const auto c = static_cast<unsigned char>(view[i]);
        const std::size_t length = c < 0x80 ? 1 : utf8SequenceLength(view, i);
        const bool lineBreak = c == '\n' || c == '\t';
        bool control = false;
        if (c < 0x80)
            control = (c < 0x20 || c == 0x7F) && !(lineBreak && keepLineBreaks);
        else
            control = length == 0 || (length == 2 && c == 0xC2 && static_cast<unsigned char>(view[i + 1]) < 0xA0);
        const std::size_t end = length == 0 ? i + 1 : i + length;
        for (; i < end; ++i) {
            if (control)
                text[i] = '?';
        }
    }
}

// Counts characters of the raw value and escapes afterwards, so a cut cannot split a \xNN, but the
// result may exceed the limit: 80 escape bytes print as 320 characters.
std::string cutValue(std::string_view value, std::size_t limit)
{
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < value.size() && characters < limit) {
        end = characterEnd(value, end);
        ++characters;
    }
    std::string out = escapeControls(value.substr(0, end), false);
    // True only when the limit stopped the loop; a value of exactly that many characters gets no
    // dots.
    if (end < value.size())
        out += "...";
    return out;
}

std::string quoteValue(std::string_view value, std::size_t limit)
{
    return "\"" + cutValue(value, limit) + "\"";
}

} // namespace terminal_text
