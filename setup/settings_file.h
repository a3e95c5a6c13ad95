// settings_file.h: the setup dialog's last choices, kept between runs in
// $XDG_CONFIG_HOME/m3917/settings.ini (~/.config/m3917/ when the variable is
// unset, empty or not an absolute path).
//
//   [display]
//   size=1920x1080
//   refresh=60
//   aspect=16:9
//   fullscreen=true
//   on-top=true
//   low-res=false
//   reduced-flashing=false
//   supersample=2          (only once asked for: 1 to 4, see render/supersample.h)
//
// Reading is forgiving: unknown keys, other sections, comments (# or ;) and
// values that do not parse are passed over, so a file from another version
// still gives what it can; a UTF-8 byte-order mark before the first line is
// passed over too. Only a regular file of at most 64 KiB is read: a FIFO, a
// device or anything larger is refused at once, with the reason. Writing replaces the file whole: a temporary file
// beside it, flushed to disk, then renamed over it, so a crash or a full disk
// leaves the old file or the new one, never half of one (platform/files.h);
// a FIFO, device or directory in its place is not replaced.
//
// Called by host/main.cpp: loaded before the dialog opens, saved after Play.
#pragma once

#include "setup/setup_choices.h"

#include <string>

namespace settings_file {

// The file's path from the two variables' values (either may be null); empty
// when neither gives a place.
std::string pathFrom(const char* xdgConfigHome, const char* home);
// From this process's environment.
std::string defaultPath();

SetupChoices parse(const std::string& text);
std::string format(const SetupChoices& choices);

// A missing file reads as no choices and no problem; one that cannot be read
// gives no choices and says why in `problem`.
SetupChoices load(const std::string& path, std::string& problem);
// Makes the directories as needed (0700, as for private configuration).
// False with the reason in `problem`; the old file, if any, is untouched.
bool save(const std::string& path, const SetupChoices& choices, std::string& problem);

} // namespace settings_file
