// dialog.h: a small modal-dialog toolkit in the manner of Win32 dialog templates,
// on GTK 3. A dialog is described by a table of controls placed in dialog units;
// runModalDialog() builds the window from the table, runs it modally and hands
// every user action to one message handler as Win32-style messages (open,
// command, close, destroy). The handler works only against the DialogWindow
// interface, so it can be driven in tests by a recorded control state without
// any toolkit.
//
// It does not know what the dialog is for: the setup dialog's table and handler
// live in setup/. It logs nothing and calls no engine code.
//
// Called once per process by setup/ before the engine starts, on the main
// thread. Dialog units: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of its height (in pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Messages the handler receives (the Win32 numbers, so logs read familiarly).
enum DialogMessage : std::uint32_t {
    kDialogDestroy = 0x0002, // the window is going away; sent once
    kDialogClose = 0x0010,   // close request: the close box, or sent by the handler
    kDialogInit = 0x0110,    // before the dialog is first shown; lParam is the init parameter
    kDialogCommand = 0x0111, // wParam: makeCommandParam(control id, notification)
};

// Notifications carried by kDialogCommand.
enum DialogNotification : std::uint16_t {
    kButtonClicked = 0,  // push button pressed, check box toggled by the user
    kComboSelChange = 1, // the user picked another entry of a drop-down list
};

constexpr std::uintptr_t makeCommandParam(int controlId, int notification)
{
    return (static_cast<std::uintptr_t>(notification & 0xFFFF) << 16) | static_cast<std::uintptr_t>(controlId & 0xFFFF);
}
constexpr int commandId(std::uintptr_t wParam)
{
    return static_cast<int>(wParam & 0xFFFF);
}
constexpr int commandNotification(std::uintptr_t wParam)
{
    return static_cast<int>((wParam >> 16) & 0xFFFF);
}

enum class ControlKind {
    PushButton,   // sends kButtonClicked
    DropDownList, // non-editable, entries kept in insertion order; sends kComboSelChange
    CheckBox,     // toggles itself when clicked, then sends kButtonClicked
    GroupBox,     // a labelled frame; never sends anything
    Picture,      // a bitmap centred in a bordered box; never sends anything
    Label,        // one line of plain text, left-aligned; never sends anything
};

constexpr int kNoControlId = -1;

// One control of a template. Position and size in dialog units. For a
// DropDownList the height includes the dropped-down part, as in Win32; the
// closed box takes its natural height.
struct ControlTemplate {
    int id; // kNoControlId for frames that are never addressed
    ControlKind kind;
    const char* text; // null for none
    int x, y, width, height;
    bool tabStop;
    int bitmapId; // Picture only: which DialogBitmap it shows
};

// A 24-bit picture the template refers to by id. Rows top to bottom, RGB,
// width * 3 bytes per row. Borrowed; must outlive runModalDialog().
struct DialogBitmap {
    int id;
    const unsigned char* rgb;
    int width, height;
};

// The whole dialog: a top-level window with a caption and a close box, its
// client area width x height dialog units. Controls are listed in creation
// order; the keyboard focus starts on the first tab stop listed, and Tab goes
// through the tab stops in the order they stand (tabOrder below).
struct DialogTemplate {
    const char* caption;
    const char* fontName; // asked of the system's font matching; the nearest installed face is used
    int fontPoints;
    int width, height;
    const ControlTemplate* controls;
    std::size_t controlCount;
    const DialogBitmap* bitmaps;
    std::size_t bitmapCount;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What a handler can do to its dialog. Control ids are those of the template.
// Calls naming an id the dialog lacks, or the wrong kind, do nothing (and the
// queries answer -1 / false). Changing a control from here never sends a
// message back (as with Win32's CB_SETCURSEL and BM_SETCHECK).
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // One pointer-sized slot for the handler's own state (set on kDialogInit).
    virtual void setUserData(void* data) = 0;
    virtual void* userData() const = 0;

    // The desktop's rectangle in pixels; false when there is none to centre on.
    virtual bool desktopRect(Rect& out) const = 0;
    // The dialog's outer rectangle in pixels.
    virtual Rect windowRect() const = 0;
    // The part of the desktop that windows may use (the desktop less panels
    // and docks), in pixels; false when unknown.
    virtual bool workArea(Rect& out) const { return desktopRect(out); }
    // What the window manager's frame adds around the dialog's client area, in
    // pixels: left, top (the title bar), right and bottom. All 0 without a
    // window manager or before the dialog is shown.
    virtual Rect frameMargins() const { return Rect{}; }
    // Moves the dialog's top left corner there, keeping its size, and keeps
    // it above other windows from now on.
    virtual void moveTopmost(int x, int y) = 0;
    // Shows the dialog, activates it, and puts the keyboard focus on its
    // first tab stop.
    virtual void showAndActivate() = 0;
    // The window's large icon, RGBA (width * height * 4 bytes); copied.
    virtual void setLargeIcon(const unsigned char* rgba, int width, int height) = 0;

    // Drop-down lists. addString answers the new entry's index.
    virtual int addString(int id, const char* text) = 0;
    virtual void resetContent(int id) = 0;
    virtual int entryCount(int id) const = 0;
    // An index outside the entries clears the selection.
    virtual void setCurSel(int id, int index) = 0;
    // The selected entry, -1 when none.
    virtual int curSel(int id) const = 0;

    // Check boxes.
    virtual void setCheck(int id, bool checked) = 0;
    virtual bool isChecked(int id) const = 0;

    virtual void enableControl(int id, bool enabled) = 0;

    // Ends the modal loop once the current message is handled; the first
    // result counts, later calls do nothing.
    virtual void endDialog(std::intptr_t result) = 0;
    // Hands a message to the dialog's handler at once and answers its result.
    virtual std::intptr_t sendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

using DialogProc = std::intptr_t (*)(DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

// Builds the dialog (hidden), sends kDialogInit with lParam = initParam, then
// runs until the handler calls endDialog(), and answers that result. The close
// box sends kDialogClose; Esc sends kDialogCommand for id 2 (the cancel button
// by Win32 convention); when the window is torn down the handler gets
// kDialogDestroy. Answers -1 at once, without calling the handler, when no
// display can be opened.
std::intptr_t runModalDialog(const DialogTemplate& dialogTemplate, DialogProc proc, std::intptr_t initParam);

// The template's tab stops, as indices into its controls, in the order they
// stand on the dialog: row by row from the top (controls whose tops are
// within half a line, 4 dialog units, share a row), left to right in a row.
std::vector<std::size_t> tabOrder(const DialogTemplate& dialogTemplate);

// Pixels for a rectangle in dialog units, given the font's average character
// width and height in pixels (rounded as Win32's MulDiv does).
Rect dialogUnitsToPixels(int x, int y, int width, int height, int charWidth, int charHeight);

} // namespace platform
