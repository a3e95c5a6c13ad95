// show_startup.cpp: see show_startup.h.
#include "host/show_startup.h"

#include "demo/frame_passes.h"
#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/driven.h"
#include "engine/music.h"
#include "host/cache_warmer.h"
#include "host/lumarack.h"
#include "host/show_frame.h"
#include "host/startup_picture.h"
#include "platform/platform.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "setup/branding.h"
#include "setup/display_settings.h"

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

} // namespace

MainEffect* startShow(const DisplaySettings& settings)
{
    // With no usable display mode the show opens a plain window of the
    // fallback size: there is no mode to switch the display to.
    const bool fullscreen = settings.fullscreen && !settings.modes.empty();
    const int width = settings.width();
    const int height = settings.height();
    lrkInitEx(width, height, settings.bitsPerPixel, fullscreen, true, settings.alwaysOnTop, settings.alwaysOnTop, 0,
              settings.aspectRatioIndex, kDataArchiveName, settings.refreshRate);
    // The song decodes on a worker thread while the images, the targets and
    // the programs are made; lrkPlaySong below takes it (and logs as ever).
    lumarack::prefetchSong(1);
    lrkSetWindowTitle("M3917");
    const branding::Image icon = branding::icon32();
    platform::setWindowIcon(lrkGetHWND(), icon.pixels, icon.width, icon.height);
    lrkUploadTextures();

    setScreenSize(width, height);
    renderTargets.init();
    ShaderManager::create();
    // Needs the textures, targets and programs above and the display settings.
    // A viewer sees the banner and the warm-up's progress meanwhile; a driven
    // (hidden) window has no viewer.
    // Helpers started at Play (host/cache_warmer.h) share the compiling.
    if (lumarack::drivenMode()) {
        warmUpShowPasses();
    } else {
        StartupPicture picture;
        warmUpShowPasses(StartupPicture::progress, &picture);
    }

    MainEffect* effect = showEffects().emplace_back(new MainEffect());
    lrkAddEffect(kEffectStartMs, kEffectEndMs, 0, "first", effect);
    // A new show starts its timing afresh; only the effect reads these.
    delete spectrumMeter;
    delete beatClock;
    spectrumMeter = new SpectrumMeter(kShowSpectrumHistory);
    beatClock = new BeatClock(kShowBeatsPerMinute, kShowBeatOffsetMicros);

    lrkInitEffects();
    lrkInitTimer();
    lrkPlaySong(1);
    return effect;
}

bool startShowCaught(const DisplaySettings& settings, LoopState& state, std::string& error)
{
    clearColor = {0.0f, 0.0f, 0.0f};
    try {
        state.effect = startShow(settings);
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
