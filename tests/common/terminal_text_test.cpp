// The escaping of outside text for the terminal and the log, and the quoting
// of bad option values: what is kept, what is shown as \xNN, where a long
// value is cut.
#include "common/terminal_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using terminal_text::escapeControls;
using terminal_text::quoteValue;

// Each row of the table pairs an input with the exact output expected for it; the one
// parameterised test below runs once per row, so a new rule for escaping needs only a new row.
struct EscapeCase {
    const char* what;
    std::string text;
    // Covers tab as well as newline. Carriage return is escaped even when this is true, since it
    // would let later text overwrite the line.
    bool keepLineBreaks;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EscapeCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.what;
}

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, ShowsControlsAsHexAndKeepsText)
{
    const EscapeCase& c = GetParam();
    EXPECT_EQ(escapeControls(c.text, c.keepLineBreaks), c.shown) << c.what;
}

// A hex escape takes in every hex digit after it, so the literals are split where "2J" follows
// \x9b. The NUL row passes its length, 5, because a plain C string would end after "a". The bytes
// c0 9b would decode to 0x1b, so accepting overlong forms would let ESC through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escaping,
    ::testing::Values(EscapeCase{"plain ASCII", "ShaderManager::init(): 8 programs", true,
                                 "ShaderManager::init(): 8 programs"},
                      EscapeCase{"a title-setting sequence", "\x1b]0;owned\x07.png", true, "\\x1b]0;owned\\x07.png"},
                      EscapeCase{"cursor movement and erase", "a\x1b[2K\x1b[1Ab", true, "a\\x1b[2K\\x1b[1Ab"},
                      EscapeCase{"carriage return overwriting a line", "ok\rFAKE", true, "ok\\x0dFAKE"},
                      EscapeCase{"the message's newline and tab kept", "one\ttwo\nthree\n", true, "one\ttwo\nthree\n"},
                      EscapeCase{"newline and tab of a value escaped", "one\ttwo\n", false, "one\\x09two\\x0a"},
                      EscapeCase{"NUL, DEL and backspace", std::string("a\0b\x7f\x08", 5), true, "a\\x00b\\x7f\\x08"},
                      EscapeCase{"UTF-8 text kept", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5", true,
                                 "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5"},
                      EscapeCase{"a C1 control (CSI, U+009B) in UTF-8",
                                 "x\xc2\x9b"
                                 "2Jy",
                                 true, "x\\xc2\\x9b2Jy"},
                      EscapeCase{"a lone C1 byte",
                                 "x\x9b"
                                 "2J",
                                 true, "x\\x9b2J"},
                      EscapeCase{"a cut UTF-8 sequence at the end", "ab\xe2\x80", true, "ab\\xe2\\x80"},
                      EscapeCase{"an overlong form of ESC", "\xc0\x9b", true, "\\xc0\\x9b"},
                      EscapeCase{"a surrogate", "\xed\xa0\x80", true, "\\xed\\xa0\\x80"},
                      EscapeCase{"U+00A0 and above kept", "\xc2\xa0\xc2\xbf", true, "\xc2\xa0\xc2\xbf"}));

TEST(Quoting, AShortValueIsQuotedWhole)
{
    EXPECT_EQ(quoteValue("1920y1080"), "\"1920y1080\"");
    EXPECT_EQ(quoteValue(""), "\"\"");
}

TEST(Quoting, ALongValueIsCutAtTheLimitWithAnEllipsis)
{
    const std::string huge(120000, '1');
    const std::string shown = quoteValue(huge);
    // The ellipsis comes on top of the limit and inside the closing quote.
    EXPECT_EQ(shown, "\"" + std::string(terminal_text::kQuoteLimit, '1') + "...\"");
    // Exactly at the limit nothing is cut.
    EXPECT_EQ(quoteValue(std::string(terminal_text::kQuoteLimit, 'x')),
              "\"" + std::string(terminal_text::kQuoteLimit, 'x') + "\"");
}

TEST(Quoting, TheCutKeepsWholeCharactersAndEscapes)
{
    // 79 ASCII letters and then a two-byte character: the 80th character is
    // kept whole, never half of it.
    const std::string value = std::string(79, 'a') + "\xc3\xa9" + "tail";
    // The limit counts characters, not bytes: 79 letters and the two-byte one make 81 bytes but 80
    // characters, and only "tail" is dropped.
    EXPECT_EQ(quoteValue(value), "\"" + std::string(79, 'a') + "\xc3\xa9...\"");
    EXPECT_EQ(quoteValue("\x1b]0;x\x07\n"), "\"\\x1b]0;x\\x07\\x0a\"");
    // Characters are counted before escaping: 80 of the 1000 are kept, each four wide as \x1b, so
    // the size is 1 + 320 + 3 + 1 = 325. The 80 is written out here, so it must change along with
    // kQuoteLimit.
    const std::string shown = quoteValue(std::string(1000, '\x1b'));
    EXPECT_EQ(shown.size(), 1 + 80 * 4 + 3 + 1u) << "80 escaped characters, the ellipsis and the quotes";
}

} // namespace
