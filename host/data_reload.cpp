// data_reload.cpp: see data_reload.h.
#include "host/data_reload.h"

#include "content/scene_programs.h"
#include "engine/image_reload.h"
#include "engine/lumarack.h"
#include "engine/music.h"
#include "host/show_frame.h"
#include "host/show_hud.h"
#include "platform/files.h"
#include "render/shader_manager.h"
#include "warmup/warm_up_plan.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace {

bool isSceneProgramFile(const std::string& name)
{
    for (const content::SceneProgram& scene : content::kScenePrograms)
        if (name == scene.file)
            return true;
    return false;
}

bool endsWith(const std::string& name, const char* tail)
{
    // The length must be greater, not equal, so a file called just ".jpg" is no image. It is
    // tested first because the subtraction after it would wrap around for a shorter name. The
    // comparison is case-sensitive.
    const std::string t(tail);
    return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
}

bool isImage(const std::string& name)
{
    return endsWith(name, ".jpg") || endsWith(name, ".png");
}

const char* programOfFile(const std::string& file)
{
    for (const content::SceneProgram& scene : content::kScenePrograms)
        if (file == scene.file)
            return scene.name;
    return nullptr;
}

// The helper's waves for the programs of `files`: the n-th wave holds the
// n-th pass of each, since a helper draws at most one pass of a program per
// start of its graphics (warmup/warm_up_plan.h).
std::vector<WarmUpShare> wavesFor(const std::map<std::string, std::string>& files)
{
    // For example, if one saved program has three passes and another has one, there are three
    // waves: the first holds the first pass of both, the other two only the remaining passes of
    // the first program.
    std::vector<WarmUpShare> waves;
    for (const auto& [file, text] : files) {
        const char* program = programOfFile(file);
        std::size_t nth = 0;
        for (const WarmUpPass& pass : showWarmUpPasses()) {
            // The null test comes first, so a file without a program adds nothing and its null
            // name is never compared.
            if (program == nullptr || pass.program != program)
                continue;
            // One push is enough: nth starts at 0 and grows by one per pass, so it is never more
            // than one past the last wave. Waves made for an earlier file are shared, and the
            // states are merged into them.
            if (waves.size() <= nth)
                waves.push_back(WarmUpShare{0, false});
            waves[nth++].states |= pass.draws.states;
        }
    }
    return waves;
}

} // namespace

// Gives a heading for each failing file and then the start of its log. With nothing failing the
// list is empty, which is what clears the notices after the last repair.
std::vector<std::string> reloadNotices(const std::map<std::string, std::string>& failing)
{
    std::vector<std::string> lines;
    for (const auto& [file, log] : failing) {
        lines.push_back(file + " does not compile; the last good version is drawn:");
        std::istringstream in(log);
        int shown = 0;
        for (std::string line; shown < kShownLogLines && std::getline(in, line);) {
            // Blank lines are skipped before the count, so they do not use up the lines allowed
            // for each file.
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            lines.push_back("  " + line);
            ++shown;
        }
    }
    return lines;
}

DataReload::~DataReload()
{
    // A helper still warming up must not outlive the object that holds its handle.
    endReloadWarmer(warmer_);
}

bool DataReload::start(const std::string& directory, const WarmUpTarget& target, const char* helper)
{
    target_ = target;
    // The helper has to read the directory being watched, whatever data path the caller's target
    // carried.
    target_.data = directory;
    helper_ = helper;
    std::string problem;
    if (!watch_.start(directory, problem)) {
        lrkMsg("hot reload: off, %s\n", problem.c_str());
        return false;
    }
    directory_ = directory;
    lrkMsg("hot reload: watching \"%s\" for saved scene programs, images and the song\n", directory.c_str());
    return true;
}

// Called once a frame. A saved program passes through three stages: its text is put into waiting_,
// a helper fills the driver's cache for it, and build swaps it in during this or a later call.
// Images and the song skip the helper. Returns true only when at least one program was really
// replaced.
bool DataReload::poll(LoopState& state)
{
    if (!watch_.watching() || ShaderManager::instance == nullptr)
        return false;
    // How long the frames took while texts waited and the one that first
    // drew them: the figures that say whether the picture held.
    const Clock::time_point now = Clock::now();
    const double frameMs = std::chrono::duration<double, std::milli>(now - lastPoll_).count();
    lastPoll_ = now;
    if (reportSwapFrame_) {
        lrkMsg("hot reload: the frame that first drew the saved programs took %.0f ms\n", frameMs);
        reportSwapFrame_ = false;
    }
    // Tested before new saves are taken, so the frame before a text arrived does not count towards
    // the longest one.
    if (!waiting_.empty())
        longestWaitingFrameMs_ = std::max(longestWaitingFrameMs_, frameMs);
    bool replaced = false;
    bool failuresChanged = false;
    bool savedProgram = false;
    for (const std::string& name : watch_.takeSaved()) {
        std::string problem;
        if (isImage(name)) {
            // Only the show's own images have a texture to replace; an
            // editor's other files are not images of the show.
            if (lumarack::reloadImage(name, problem))
                lrkMsg("hot reload: the image \"%s\" is drawn from the next frame\n", name.c_str());
            else
                lrkMsg("hot reload: the image is kept: %s\n", problem.c_str());
            continue;
        }
        if (name == "song1.ogg") {
            std::vector<unsigned char> bytes;
            std::string read;
            const platform::ReadResult got =
                platform::readRegularFile(directory_ + "/" + name, kMostSongBytes, read, problem);
            // Only a refusal is logged. A file that is missing, perhaps in the middle of being
            // saved, is passed over in silence.
            if (got == platform::ReadResult::Refused)
                lrkMsg("hot reload: %s\n", problem.c_str());
            if (got != platform::ReadResult::Read)
                continue;
            bytes.assign(read.begin(), read.end());
            lumarack::reloadSong(std::move(bytes));
            continue;
        }
        if (!isSceneProgramFile(name))
            continue;
        std::string text;
        const platform::ReadResult read =
            platform::readRegularFile(directory_ + "/" + name, kMostProgramBytes, text, problem);
        if (read == platform::ReadResult::Missing)
            continue; // saved and gone again: the next save brings it
        if (read == platform::ReadResult::Refused) {
            lrkMsg("hot reload: %s\n", problem.c_str());
            continue;
        }
        // A newer save of a text still waiting replaces it; the helper
        // starts again for every text that waits.
        if (waiting_.empty())
            firstWaiting_ = Clock::now();
        // The clock starts only when the first text begins to wait, so saving over and over
        // restarts the helper but cannot push the build back beyond kMostWarmUpSeconds. The test
        // for empty has to come before this line fills the map.
        waiting_[name] = text;
        savedProgram = true;
    }
    if (savedProgram)
        startWarmUp();
    if (!waiting_.empty()) {
        const double waited = std::chrono::duration<double>(Clock::now() - firstWaiting_).count();
        const bool warmed = reloadWarmerDone(warmer_);
        // Being done or running out of time both lead to the build; a slow helper only costs the
        // smooth first draw.
        if (warmed || waited >= kMostWarmUpSeconds) {
            if (warmed && helperRan_)
                lrkMsg("hot reload: the driver's cache was filled for the saved programs in %.0f ms (longest "
                       "frame meanwhile %.0f ms)\n",
                       waited * 1000.0, longestWaitingFrameMs_);
            else if (!warmed)
                lrkMsg("hot reload: the warm-up helper was not done in %.0f s; the saved programs are built now "
                       "and their first draw compiles in the show\n",
                       kMostWarmUpSeconds);
            endReloadWarmer(warmer_);
            // Forgets the ended helper, so that neither the next startWarmUp nor the destructor
            // ends the same handle again.
            warmer_ = -1;
            for (const auto& [file, saved] : waiting_)
                replaced |= build(file, saved, failuresChanged);
            waiting_.clear();
            longestWaitingFrameMs_ = 0.0;
            // The next poll reports the time since this one began, so the figure includes the
            // builds just done.
            reportSwapFrame_ = true;
        }
    }
    std::string songProblem;
    // Asked on every poll, not just after a save, because the result of reloadSong is picked up
    // separately from handing over the bytes. Zero means there is nothing to report.
    const int song = lumarack::takeReloadedSong(songProblem);
    if (song > 0)
        lrkMsg("hot reload: the saved song plays on from the clock's position\n");
    else if (song < 0)
        lrkMsg("hot reload: the saved song does not decode; the old one plays on: %s\n", songProblem.c_str());
    // The notices are rewritten only when the set of failures or a log in it may have changed, a
    // repair included.
    if (failuresChanged) {
        if (!state.hud) {
            state.hud = std::make_shared<ShowHud>();
            state.hud->on = false; // the show without --author: the notices alone
        }
        state.hud->notices = reloadNotices(failing_);
    }
    return replaced;
}

void DataReload::startWarmUp()
{
    // The old helper is ended first, since its handle is overwritten next. The new one gets every
    // waiting text, not just the latest save, because the old one may not have finished its share.
    endReloadWarmer(warmer_);
    warmer_ = startReloadWarmer(target_, wavesFor(waiting_), helper_);
    helperRan_ = warmer_ > 0;
    if (!helperRan_)
        lrkMsg("hot reload: no warm-up helper (not there, or the driver's cache is off); built at once\n");
}

bool DataReload::build(const std::string& name, const std::string& text, bool& failuresChanged)
{
    std::string problem;
    const auto start = Clock::now();
    const bool built = ShaderManager::instance->rebuildSceneProgram(name, text, problem);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (built) {
        lrkMsg("hot reload: \"%s\" built in %.0f ms, drawn from the next frame\n", name.c_str(), ms);
        // Counts as a change only if the file was failing before; an ordinary good save leaves the
        // notices alone.
        failuresChanged |= failing_.erase(name) > 0;
        return true;
    }
    // The last argument adds a line break only where the compiler's log does not already end with
    // one.
    lrkMsg("hot reload: \"%s\" does not compile; the last good version stays:\n%s%s", name.c_str(), problem.c_str(),
           !problem.empty() && problem.back() == '\n' ? "" : "\n");
    failing_[name] = problem;
    failuresChanged = true;
    return false;
}
