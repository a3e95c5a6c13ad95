// own_x_server.h: an Xvfb server of one test's own, for the GTK dialog tests.
// On the display the whole suite shares, the X focus follows the pointer
// (no window manager runs there), and the pointer rests at the centre of the
// screen, where the setup dialog opens: keys another test types there while
// its own window is not focused land in the dialog. A test that reads the
// dialog's focus or acts through its keys starts one of these first and
// points DISPLAY at it before GTK opens its connection.
#pragma once

#include <sys/types.h>

#include <string>

class OwnXServer {
public:
    OwnXServer() = default;
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    // Ends the server, if it started.
    ~OwnXServer();

    // Starts Xvfb with one screen of that geometry (as the suite's server
    // has it) and waits until it takes connections. False when it could not
    // start.
    bool start(const char* screen = "1920x1080x24");
    // Its display name (":N"), "" before a successful start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
