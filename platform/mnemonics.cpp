// The dialog's mnemonic letters: see mnemonics.h.
#include "platform/mnemonics.h"

namespace platform {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::size_t MnemonicPicker::pick(const std::string& text)
{
    const auto free = [this, &text](std::size_t i) {
        return isLetter(text[i]) && taken_.find(lower(text[i])) == std::string::npos;
    };
    std::size_t chosen = std::string::npos;
    // Word starts come first: with s taken, "Save Settings As" gives index 14, the A.
    for (std::size_t i = 0; i < text.size() && chosen == std::string::npos; ++i) {
        const bool wordStart = i == 0 || !isLetter(text[i - 1]);
        if (wordStart && free(i))
            chosen = i;
    }
    // Runs only if no word start was free: with s taken, "Save" gives index 1.
    for (std::size_t i = 0; i < text.size() && chosen == std::string::npos; ++i) {
        if (free(i))
            chosen = i;
    }
    // Kept in lower case, so a taken S also blocks s; npos records nothing.
    if (chosen != std::string::npos)
        taken_ += lower(text[chosen]);
    return chosen;
}

std::string withMnemonic(const std::string& text, std::size_t index)
{
    std::string out;
    // The index npos never equals i, so no mark is added. With index 2, "a_b" becomes "a___b": its
    // own underscore doubled, then the mark before b.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == index)
            out += '_';
        out += text[i];
        if (text[i] == '_')
            out += '_';
    }
    return out;
}

} // namespace platform
