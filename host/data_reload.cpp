// data_reload.cpp: see data_reload.h.
#include "host/data_reload.h"

#include "content/scene_programs.h"
#include "engine/image_reload.h"
#include "engine/lumarack.h"
#include "host/show_frame.h"
#include "host/show_hud.h"
#include "platform/files.h"
#include "render/shader_manager.h"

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
    const std::string t(tail);
    return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
}

bool isImage(const std::string& name)
{
    return endsWith(name, ".jpg") || endsWith(name, ".png");
}

} // namespace

std::vector<std::string> reloadNotices(const std::map<std::string, std::string>& failing)
{
    std::vector<std::string> lines;
    for (const auto& [file, log] : failing) {
        lines.push_back(file + " does not compile; the last good version is drawn:");
        std::istringstream in(log);
        int shown = 0;
        for (std::string line; shown < kShownLogLines && std::getline(in, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            lines.push_back("  " + line);
            ++shown;
        }
    }
    return lines;
}

bool DataReload::start(const std::string& directory)
{
    std::string problem;
    if (!watch_.start(directory, problem)) {
        lrkMsg("hot reload: off, %s\n", problem.c_str());
        return false;
    }
    directory_ = directory;
    lrkMsg("hot reload: watching \"%s\" for saved scene programs and images\n", directory.c_str());
    return true;
}

bool DataReload::poll(LoopState& state)
{
    if (!watch_.watching() || ShaderManager::instance == nullptr)
        return false;
    bool replaced = false;
    bool failuresChanged = false;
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
        if (!isSceneProgramFile(name)) {
            if (endsWith(name, ".ogg"))
                lrkMsg("hot reload: \"%s\" was saved; the song is read at the start only\n", name.c_str());
            continue;
        }
        std::string text;
        const platform::ReadResult read =
            platform::readRegularFile(directory_ + "/" + name, kMostProgramBytes, text, problem);
        if (read == platform::ReadResult::Missing)
            continue; // saved and gone again: the next save brings it
        if (read == platform::ReadResult::Refused) {
            lrkMsg("hot reload: %s\n", problem.c_str());
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool built = ShaderManager::instance->rebuildSceneProgram(name, text, problem);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (built) {
            lrkMsg("hot reload: \"%s\" built in %.0f ms, drawn from the next frame\n", name.c_str(), ms);
            failuresChanged |= failing_.erase(name) > 0;
            replaced = true;
        } else {
            lrkMsg("hot reload: \"%s\" does not compile; the last good version stays:\n%s%s", name.c_str(),
                   problem.c_str(), !problem.empty() && problem.back() == '\n' ? "" : "\n");
            failing_[name] = problem;
            failuresChanged = true;
        }
    }
    if (failuresChanged) {
        if (!state.hud) {
            state.hud = std::make_shared<ShowHud>();
            state.hud->on = false; // the show without --author: the notices alone
        }
        state.hud->notices = reloadNotices(failing_);
    }
    return replaced;
}
