// data_reload.h: the hot reload of a show played from a directory of the
// archive's files (m3917 --data DIR): a scene program or an image saved into
// the directory is built or decoded while the show runs and drawn from the
// next frame on.
//
// The host starts it after the show started when --data names a directory,
// and polls it once a frame before the frame is drawn (runFrameLoop,
// host/main.cpp). Each poll takes the directory's saves (platform/
// file_watch.h) and, for a scene program's file (content/scene_programs.h),
// reads it with the safe reader (a FIFO, a device or a file over the cap is
// refused without waiting) and builds it (ShaderManager::rebuildSceneProgram)
// between two frames, so no frame is drawn with a half-built program; the
// sound plays on its own thread meanwhile. A text that does not compile
// keeps the last good program on screen, and the first lines of its info log
// are shown over the picture (host/show_hud.h) and written to the log until
// a version that compiles is saved. An image of the show is decoded again
// and replaces its texture (lumarack::reloadImage, engine/image_reload.h);
// one that does not decode keeps the old picture. The song is read at the
// start only: saving it is logged as needing a restart. Main thread, GL
// context current.
#pragma once

#include "platform/file_watch.h"

#include <map>
#include <string>
#include <vector>

struct LoopState;

// How many lines of a compiler's info log are shown over the picture.
inline constexpr int kShownLogLines = 6;
// Larger scene program texts are refused before they are read whole (the
// compiler's own limit, render/program_text.h, is far below).
inline constexpr std::size_t kMostProgramBytes = 1024 * 1024;

// The lines shown over the picture for the programs that did not compile:
// per file one line naming it, then its log's first kShownLogLines non-empty
// lines. Pure, for tests.
std::vector<std::string> reloadNotices(const std::map<std::string, std::string>& failing);

class DataReload {
public:
    // Watches `directory`; false (logged) when it cannot be watched, and the
    // show plays on without reloads.
    bool start(const std::string& directory);
    // Builds what was saved since the last poll; true when a program was
    // replaced. Keeps state.hud's notices to the programs that fail.
    bool poll(LoopState& state);

private:
    platform::FileWatch watch_;
    std::string directory_;
    std::map<std::string, std::string> failing_; // file -> its info log
};
