// show_startup.cpp: see show_startup.h.
#include "host/show_startup.h"

#include "demo/frame_passes.h"
#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/driven.h"
#include "engine/music.h"
#include "engine/lumarack.h"
#include "host/show_again.h"
#include "warmup/cache_warmer.h"
#include "host/show_frame.h"
#include "host/startup_picture.h"
#include "platform/platform.h"
#include "platform/termination.h"
#include "render/gl_startup.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "setup/branding.h"
#include "setup/display_settings.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The effect is scheduled over the whole song; the show itself ends earlier.
constexpr unsigned int kEffectStartMs = 0;
constexpr unsigned int kEffectEndMs = 138000;

// Each show's effect lives until the process ends, like the timing sources.
// The engine holds it while running but forgets its schedule at shutdown;
// this list keeps it reachable after that, so it is never mistaken for a leak.
// The list itself is never destroyed either: static destruction would drop
// the pointers before the process ends.
std::vector<MainEffect*>& showEffects()
{
    static auto* effects = new std::vector<MainEffect*>;
    return *effects;
}

// The code of the quit message that ended the start-up, if one did.
int g_startupQuitCode = 0;

// Between the warm-up's draws and while it waits for helpers: the window's
// messages are taken as the frame loop takes them, so that Esc, a closed
// window or a termination signal ends the start-up at once (a cold start
// compiles for seconds). A driven window has no viewer to ask.
bool startupCancelled()
{
    if (platform::terminationSignal() != 0) {
        g_startupQuitCode = 128 + platform::terminationSignal();
        return true;
    }
    if (lumarack::drivenMode())
        return false;
    platform::Message message;
    while (platform::peekMessage(message)) {
        if (message.kind == platform::kQuit) {
            g_startupQuitCode = static_cast<int>(message.wParam);
            return true;
        }
        platform::translateMessage(message);
        platform::dispatchMessage(message);
    }
    return lrkGetKey(LRK_KEY_ESCAPE);
}

// After the warm-up: the warning stays up until it has stood its least time
// (a warm start takes well under it), drawn again at each look at the window
// so an exposed or resized window shows it still.
void holdStartupWarning(StartupPicture& picture)
{
    const double left = warningTimeLeft(picture.firstShownAt(), startupClockSeconds());
    if (left > 0.0)
        lrkMsg("startShow(): the photosensitivity warning stays up %.1f s more before the show\n", left);
    const bool held = holdWarning(
        picture.firstShownAt(), startupClockSeconds,
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        [&picture] {
            picture.show(1, 1);
            return !startupCancelled();
        });
    if (!held)
        throw WarmUpCancelled{};
}

} // namespace

MainEffect* startShow(const DisplaySettings& settings)
{
    // With no usable display mode the show opens a plain window of the
    // fallback size: there is no mode to switch the display to.
    const bool fullscreen = settings.fullscreen && !settings.modes.empty();
    const int width = settings.width();
    const int height = settings.height();
    // The driver reads whether its cache is on as it is loaded, here.
    shaderCacheWritable();
    lrkInitEx(width, height, settings.bitsPerPixel, fullscreen, true, settings.alwaysOnTop, settings.alwaysOnTop, 0,
              settings.aspectRatioIndex, kDataArchiveName, settings.refreshRate);
    // The song decodes on a worker thread while the images, the targets and
    // the programs are made; lrkPlaySong below takes it (and logs as ever).
    // Only as far as the show plays it, with ten seconds to spare: a long
    // song is not decoded for minutes nobody hears.
    lumarack::decodeSongsUntil(kShowEndMs / 1000.0 + 10.0);
    lumarack::prefetchSong(1);
    lrkSetWindowTitle("M3917");
    const branding::Image icon = branding::icon32();
    platform::setWindowIcon(lrkGetHWND(), icon.pixels, icon.width, icon.height);
    startGl();
    setSupersampleFactor(settings.supersample);
    setScreenSize(width, height);
    // A viewer sees the banner, the warm-up's progress and the
    // photosensitivity warning from as soon as the window is there: the
    // warning must stand at least kWarningShortestSeconds before the music,
    // and the images, the targets and the programs are made while it does,
    // where they used to hold it back (a warm start waited on the warning
    // alone). The picture needs no more than the GL functions startGl loads.
    // A driven (hidden) window has no viewer and waits for nothing.
    std::optional<StartupPicture> picture;
    if (!lumarack::drivenMode()) {
        picture.emplace(settings.reducedFlashing ? StartupWarning::ReducedFlashing : StartupWarning::Flashing);
        picture->show(0, 1);
    }
    lrkUploadTextures();
    renderTargets.init();
    ShaderManager::create();
    // Needs the textures, targets and programs above and the display settings.
    // Helpers started at Play (warmup/cache_warmer.h) share the compiling.
    if (!picture) {
        warmUpShowPasses(nullptr, nullptr, startupCancelled);
    } else {
        warmUpShowPasses(StartupPicture::progress, &*picture, startupCancelled);
        holdStartupWarning(*picture);
        picture.reset();
    }

    MainEffect* effect = showEffects().emplace_back(new MainEffect());
    lrkAddEffect(kEffectStartMs, kEffectEndMs, 0, "first", effect);
    // The effect's own state holds the show's timing, fresh for a new show.
    spectrumMeter = &effect->show.spectrumMeter;
    beatClock = &effect->show.beatClock;

    lrkInitEffects();
    lrkInitTimer();
    lrkPlaySong(1);
    return effect;
}

bool startShowCaught(const DisplaySettings& settings, LoopState& state, std::string& error)
{
    clearColor = {0.0f, 0.0f, 0.0f};
    g_startupQuitCode = 0;
    try {
        state.effect = startShow(settings);
    } catch (const WarmUpCancelled&) {
        lrkMsg("The start was ended before the show began\n");
        state.quit = true;
        state.exitCode = g_startupQuitCode;
        return false;
    } catch (const char* text) {
        lrkMsg("Exception: %s\n", text);
        error = text;
        return false;
    }
    return true;
}

int shutDownShow(int exitCode)
{
    renderTargets.release();
    ShaderManager::release();
    lrkSetGamma(0);
    lrkShutDown();
    return exitCode;
}
