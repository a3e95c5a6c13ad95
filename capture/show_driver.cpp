// The show stepped frame by frame: see show_driver.h.
#include "capture/show_driver.h"

#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/archive.h"
#include "engine/driven.h"
#include "engine/music.h"
#include "engine/lumarack.h"
#include "host/show_hud.h"
#include "host/show_startup.h"
#include "platform/platform.h"
#include "capture/console.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

namespace capture {

namespace {

const char* glErrorName(GLenum e)
{
    switch (e) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "unknown";
    }
}

// The hidden window still gets events from the X server; nobody acts on
// them, but they are taken so that none pile up.
void drainMessages()
{
    platform::Message message;
    while (platform::peekMessage(message)) {}
}

// How far into the song a capture reaches: the spectrum and the level meter
// read it from the show's start up to the last frame drawn, and a video's
// sound ends there too. A second more covers the last frame's time past the
// range and the sound's rounding; the rest of a long song is never decoded.
double songSecondsNeeded(const Options& options)
{
    const double showEnd = kShowEndMs / 1000.0;
    double end = showEnd;
    if (options.command == Command::Frame)
        end = options.atSeconds;
    else if (options.command == Command::Video || options.command == Command::Frames)
        end = options.toSeconds.value_or(showEnd);
    return std::clamp(end, 0.0, showEnd) + 1.0;
}

} // namespace

bool ShowDriver::start(const Options& options, const FrameClock& clock, std::string& error)
{
    clock_ = clock;
    next_ = clock.stepStart;

    lumarack::enableDrivenMode();
    lumarack::decodeSongsUntil(songSecondsNeeded(options));
    if (!options.dataPath.empty())
        lumarack::setArchiveOverride(options.dataPath.c_str());

    // One mode of exactly the capture's size, windowed. The mode list's own
    // filter (which drops modes narrower than 640 pixels for the dialog) is
    // not applied: the capture may be any size.
    DisplayMode mode;
    mode.width = static_cast<std::uint32_t>(options.width);
    mode.height = static_cast<std::uint32_t>(options.height);
    mode.bitsPerPixel = 32;
    mode.refreshRate = static_cast<std::uint32_t>(options.fps);
    settings_.modes = {mode};
    settings_.resolutionStarts = {0};
    settings_.selectedResolution = 0;
    settings_.refreshRate = options.fps;
    settings_.fullscreen = false;
    settings_.alwaysOnTop = false;
    settings_.lowResRenderTargets = options.lowRes;
    settings_.supersample = options.supersample;
    settings_.reducedFlashing = options.reducedFlashing;
    settings_.aspectRatioIndex = options.aspectIndex;
    settings_.startRequested = true;
    installDisplaySettings(&settings_);

    if (!startShowCaught(settings_, loop_, error)) {
        shutDownShow(0);
        return false;
    }
    if (options.hud)
        loop_.hud = std::make_shared<ShowHud>(static_cast<double>(options.rate.den) / options.rate.num);
    started_ = true;
    return true;
}

void ShowDriver::shutDown()
{
    if (!started_)
        return;
    started_ = false;
    shutDownShow(0);
}

void ShowDriver::setClock(std::int64_t index)
{
    lumarack::setDrivenClock(clock_.ms(index), clock_.frameSeconds());
}

void ShowDriver::stepTo(std::int64_t index)
{
    const double limiterFromMs = clock_.ms(index) - flashlimit::kMemorySeconds * 1000.0;
    for (; next_ < index; ++next_) {
        setClock(next_);
        const bool limiterNeedsIt = settings_.reducedFlashing && clock_.ms(next_) >= limiterFromMs;
        stepShowFrame(loop_, limiterNeedsIt ? FrameWork::Draw : FrameWork::Skip);
    }
}

bool ShowDriver::draw(std::int64_t index)
{
    stepTo(index);
    if (loop_.quit)
        return false;
    drainMessages();
    setClock(index);
    stepShowFrame(loop_, FrameWork::Draw);
    next_ = index + 1;
    return true;
}

void ShowDriver::seekTo(std::int64_t index)
{
    seekShow(loop_, clock_.ms(index));
    next_ = index;
}

ShowDriver::Snapshot ShowDriver::save() const
{
    return {loop_.effect->show, loop_, luminanceLimiterState(), next_};
}

void ShowDriver::restore(const Snapshot& snapshot)
{
    loop_.effect->show = snapshot.show;
    loop_ = snapshot.loop;
    luminanceLimiterState() = snapshot.limiter;
    next_ = snapshot.next;
}

int ShowDriver::checkGlErrors(std::int64_t index)
{
    int count = 0;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "OpenGL error 0x%04x (%s) on frame %lld (music time %.3f ms)", e, glErrorName(e),
                      static_cast<long long>(index - clock_.firstIndex), clock_.ms(index));
        say(buf);
        if (++count >= 16)
            break; // a lost context answers forever
    }
    return count;
}

} // namespace capture
