// mnemonics.h: keyboard mnemonics (Alt and a letter) for a dialog's
// controls, chosen from the controls' own texts so the texts stay as they are.
//
// Pure: no toolkit. platform/dialog_gtk.cpp picks one letter per control as it
// builds the dialog, in the template's order, and hands GTK the text in its
// mnemonic form. Letters are told apart without case and only ASCII letters
// are taken (every text of the setup dialog is ASCII).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class MnemonicPicker {
public:
    // The index in `text` of the letter to be its mnemonic: the first letter
    // of a word not taken yet, else any letter not taken, in reading order;
    // std::string::npos when every letter of it is taken. The letter is then
    // taken.
    std::size_t pick(const std::string& text);

private:
    std::string taken_; // lower case
};

// `text` as GTK's mnemonic labels read it: an underscore of its own doubled,
// and one before the letter at `index` (none for npos), so that the label
// shows exactly `text`.
std::string withMnemonic(const std::string& text, std::size_t index);

} // namespace platform
