// setup_choices.h: display choices that may or may not have been made, from
// the settings file (the last Play) or the command line, and how they meet the
// display's mode list.
//
// planSetup turns the choices into what the setup dialog opens with (and what
// `m3917 --play` plays without it): a choice the display cannot honour, such
// as a remembered resolution that is no longer listed, falls back to the
// default. checkChoices is stricter, for what the viewer typed: a fullscreen
// size or a rate the display lacks is an error.
//
// Pure: no window, no files. Used by setup/setup_dialog.cpp, host/main.cpp and
// the settings file (setup/settings_file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class DisplaySettings;

struct SetupChoices {
    std::optional<int> width; // width and height come as a pair
    std::optional<int> height;
    std::optional<int> refreshRate; // Hz
    std::optional<int> aspectIndex; // 0 "4:3", 1 "16:10", 2 "16:9"
    std::optional<bool> fullscreen;
    std::optional<bool> alwaysOnTop;
    std::optional<bool> lowRes;
    std::optional<bool> reducedFlashing;
    std::optional<int> supersample; // 1 to 4: the frame drawn at N x the size and reduced
};

// `base` with every choice `over` makes put over it.
SetupChoices overlayChoices(const SetupChoices& base, const SetupChoices& over);

// The choices a Play stored: what the settings file remembers. The aspect
// only when it was chosen (aspectChosen), not when it followed the size.
SetupChoices choicesOf(const DisplaySettings& settings);

// What the setup opens with.
struct SetupPlan {
    int resolution = 0;    // index into resolutionStarts; 0 with no modes
    int refreshEntry = -1; // entry of that resolution's rates; -1 with no modes
    int aspectIndex = 0;
    bool aspectChosen = false; // true: the aspect was chosen, not derived from the size
    bool fullscreen = true;
    bool alwaysOnTop = true;
    bool lowRes = false;
    bool reducedFlashing = false;
    int supersample = 1;
};

// Defaults: 1024 x 768 if listed, else the first resolution; its highest
// rate; the aspect nearest the resolution; fullscreen and always on top on,
// low-resolution targets and reduced flashing off.
SetupPlan planSetup(const DisplaySettings& settings, const SetupChoices& choices);

// Stores a plan in `settings` as Play does (the refresh rate of the planned
// entry, whether the aspect was chosen, startRequested true). With no modes: the fallback window.
void applyPlan(DisplaySettings& settings, const SetupPlan& plan);

// Empty when the display can honour what the command line asks; otherwise a
// one-line reason naming what it has.
std::string checkChoices(const DisplaySettings& settings, const SetupChoices& choices);

// A windowed show's size: the largest of the same shape as width x height
// that fits areaWidth x areaHeight (the desktop's work area) once the window
// manager's frame (frameWidth, frameHeight: what it adds in all) is put
// around it. Unchanged when it fits already or the area is unknown (0).
void fitWindowInside(int& width, int& height, int areaWidth, int areaHeight, int frameWidth, int frameHeight);
