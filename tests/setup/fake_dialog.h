// fake_dialog.h: a recorded control state standing in for the toolkit, so the
// setup dialog's handler can be driven message by message without a display.
// The "user" helpers change a control the way a viewer would and then send
// the notification the toolkit would send.
#pragma once

#include "platform/dialog.h"
#include "setup/setup_dialog.h"

#include <map>
#include <string>
#include <vector>

struct FakeControl {
    std::vector<std::string> entries;
    int selection = -1;
    bool checked = false;
    bool enabled = true;
};

class FakeDialog final : public platform::DialogWindow {
public:
    // What the desktop looks like to the dialog.
    bool hasDesktop = true;
    platform::Rect desktop{0, 0, 1920, 1080};
    platform::Rect window{0, 0, 325, 231};
    // The desktop less its panels, and the window manager's frame.
    platform::Rect work{0, 0, 1920, 1080};
    platform::Rect frame{};

    // What the handler did.
    std::map<int, FakeControl> controls;
    bool moved = false;
    bool topmost = false;
    bool shown = false;
    int iconWidth = 0;
    int iconHeight = 0;
    bool ended = false;
    std::intptr_t result = -1;
    std::vector<std::uint32_t> sent; // messages the handler sent itself

    void setUserData(void* data) override { user_ = data; }
    void* userData() const override { return user_; }
    bool desktopRect(platform::Rect& out) const override
    {
        if (hasDesktop) {
            out = desktop;
        }
        return hasDesktop;
    }
    platform::Rect windowRect() const override { return window; }
    bool workArea(platform::Rect& out) const override
    {
        if (hasDesktop) {
            out = work;
        }
        return hasDesktop;
    }
    platform::Rect frameMargins() const override { return frame; }
    void moveTopmost(int x, int y) override
    {
        const int w = window.right - window.left;
        const int h = window.bottom - window.top;
        window = platform::Rect{x, y, x + w, y + h};
        moved = true;
        topmost = true;
    }
    void showAndActivate() override { shown = true; }
    void setLargeIcon(const unsigned char* rgba, int width, int height) override
    {
        if (rgba) {
            iconWidth = width;
            iconHeight = height;
        }
    }
    int addString(int id, const char* text) override
    {
        controls[id].entries.push_back(text);
        return static_cast<int>(controls[id].entries.size()) - 1;
    }
    void resetContent(int id) override
    {
        controls[id].entries.clear();
        controls[id].selection = -1;
    }
    int entryCount(int id) const override
    {
        const auto it = controls.find(id);
        return it == controls.end() ? 0 : static_cast<int>(it->second.entries.size());
    }
    void setCurSel(int id, int index) override
    {
        FakeControl& c = controls[id];
        c.selection = index >= 0 && index < static_cast<int>(c.entries.size()) ? index : -1;
    }
    int curSel(int id) const override
    {
        const auto it = controls.find(id);
        return it == controls.end() ? -1 : it->second.selection;
    }
    void setCheck(int id, bool checked) override { controls[id].checked = checked; }
    bool isChecked(int id) const override
    {
        const auto it = controls.find(id);
        return it != controls.end() && it->second.checked;
    }
    void enableControl(int id, bool enabled) override { controls[id].enabled = enabled; }
    void endDialog(std::intptr_t r) override
    {
        if (!ended) {
            ended = true;
            result = r;
        }
    }
    std::intptr_t sendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        sent.push_back(message);
        return setupDialogProc(*this, message, wParam, lParam);
    }

    // The toolkit's side: messages as they arrive from outside.
    std::intptr_t deliver(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
    {
        return setupDialogProc(*this, message, wParam, lParam);
    }
    void open(void* settings) { deliver(platform::kDialogInit, 0, reinterpret_cast<std::intptr_t>(settings)); }
    void command(int id, int notification = platform::kButtonClicked)
    {
        deliver(platform::kDialogCommand, platform::makeCommandParam(id, notification));
    }

    // The viewer's side.
    void pick(int listId, int entry)
    {
        setCurSel(listId, entry);
        command(listId, platform::kComboSelChange);
    }
    void click(int checkBoxId)
    {
        controls[checkBoxId].checked = !controls[checkBoxId].checked;
        command(checkBoxId, platform::kButtonClicked);
    }

    // The entries of a list and its selected entry's text ("" when none).
    const std::vector<std::string>& entries(int id) { return controls[id].entries; }
    std::string selectedText(int id)
    {
        const FakeControl& c = controls[id];
        return c.selection >= 0 ? c.entries[static_cast<std::size_t>(c.selection)] : "";
    }

private:
    void* user_ = nullptr;
};
