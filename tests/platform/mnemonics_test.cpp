// The choice of mnemonic letters and GTK's form of a text, without a toolkit.
#include "platform/mnemonics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::MnemonicPicker;
using platform::withMnemonic;

TEST(Mnemonics, WordStartsFirstThenAnyFreeLetterThenNone)
{
    struct Case {
        const char* text;
        std::size_t index;
    };
    // One picker through the whole table: each row's letter is taken for the next.
    const std::vector<Case> cases = {
        {"Resolution", 0},             // R
        {"Reduce flashing", 7},        // R taken: the next word's f
        {"Fullscreen", 1},             // F taken, no other word: u
        {"Low Res. rendertargets", 0}, // L
        {"Re", 1},                     // r taken: e
        {"er", std::string::npos},     // e and r both taken
        {"16:9", std::string::npos},   // no letter at all
        {"", std::string::npos},
        {"_Quit", 1}, // an underscore is not a letter
    };
    MnemonicPicker picker;
    for (const Case& c : cases)
        EXPECT_EQ(picker.pick(c.text), c.index) << c.text;
}

TEST(Mnemonics, LettersAreToldApartWithoutCase)
{
    MnemonicPicker picker;
    EXPECT_EQ(picker.pick("play"), 0u);
    EXPECT_EQ(picker.pick("Pause"), 1u) << "P is p, taken";
}

TEST(Mnemonics, GtkFormShowsTheSameText)
{
    struct Case {
        const char* text;
        std::size_t index;
        const char* form;
    };
    for (const Case& c : {Case{"Play", 0, "_Play"}, Case{"Aspect ratio", 7, "Aspect _ratio"}, Case{"a_b", 2, "a___b"},
                          Case{"a_b", std::string::npos, "a__b"}, Case{"Quit", std::string::npos, "Quit"}})
        EXPECT_EQ(withMnemonic(c.text, c.index), c.form) << c.text;
}

} // namespace
