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
// refused without waiting). The driver compiles a program's machine code at
// its first draw, which on llvmpipe holds the picture for most of a second,
// so a warm-up helper (warmup/cache_warmer.h) first draws the new text's
// passes from the directory into the driver's disk cache while the show goes
// on drawing the old program; when it has finished, or after
// kMostWarmUpSeconds, whichever is first, the text is built
// (ShaderManager::rebuildSceneProgram) between two frames, so no frame is
// drawn with a half-built program, and its first draw finds the machine code
// cached. Without a helper (none there, the driver's cache off) it is built
// at once. The sound plays on its own thread meanwhile. A text that does not compile
// keeps the last good program on screen, and the first lines of its info log
// are shown over the picture (host/show_hud.h) and written to the log until
// a version that compiles is saved. An image of the show is decoded again
// and replaces its texture (lumarack::reloadImage, engine/image_reload.h);
// one that does not decode keeps the old picture. The song saved is decoded
// on a worker thread (lumarack::reloadSong, engine/music.h) and, once
// decoded, plays on from the clock's position; one that does not decode
// keeps the old song, with a log line. Main thread, GL context current.
#pragma once

#include "platform/file_watch.h"
#include "warmup/cache_warmer.h"

#include <chrono>

#include <map>
#include <string>
#include <vector>

struct LoopState;

// How many lines of a compiler's info log are shown over the picture.
inline constexpr int kShownLogLines = 6;
// Larger scene program texts are refused before they are read whole (the
// compiler's own limit, render/program_text.h, is far below).
inline constexpr std::size_t kMostProgramBytes = 1024 * 1024;
// The longest a saved program waits for its warm-up helper; past it the
// text is built anyway and its first draw compiles in the show. A safety net
// for a helper that is stuck or starved: one of the show's programs takes a
// helper 2 s on an idle machine, over 5 s on a busy one.
inline constexpr double kMostWarmUpSeconds = 15.0;
// A larger saved song is refused (the engine's own cap for the archive's).
inline constexpr std::size_t kMostSongBytes = std::size_t{64} << 20;

// The lines shown over the picture for the programs that did not compile:
// per file one line naming it, then its log's first kShownLogLines non-empty
// lines. Pure, for tests.
std::vector<std::string> reloadNotices(const std::map<std::string, std::string>& failing);

class DataReload {
public:
    // Watches `directory`; false (logged) when it cannot be watched, and the
    // show plays on without reloads. `target` is the show's window for the
    // warm-up helper (its data is set to `directory`); `helper` names the
    // helper program where it is not beside this one.
    bool start(const std::string& directory, const WarmUpTarget& target = {}, const char* helper = nullptr);
    // Takes what was saved since the last poll and builds the programs whose
    // warm-up is over; true when a program was replaced. Keeps state.hud's
    // notices to the programs that fail.
    bool poll(LoopState& state);
    // Ends a helper still at work.
    ~DataReload();

private:
    using Clock = std::chrono::steady_clock;
    void startWarmUp();
    bool build(const std::string& name, const std::string& text, bool& failuresChanged);

    platform::FileWatch watch_;
    std::string directory_;
    WarmUpTarget target_;
    const char* helper_ = nullptr;
    std::map<std::string, std::string> failing_; // file -> its info log
    std::map<std::string, std::string> waiting_; // file -> its saved text, built when the warm-up is over
    int warmer_ = -1;                            // the helper's process, -1 for none
    bool helperRan_ = false;                     // one was started for the texts waiting
    Clock::time_point lastPoll_;                 // the poll before: a frame ago
    double longestWaitingFrameMs_ = 0.0;         // the longest frame while texts waited
    bool reportSwapFrame_ = false;               // log the frame the new programs were first drawn in
    Clock::time_point firstWaiting_;             // when the oldest waiting text was saved
};
