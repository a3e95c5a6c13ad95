// music.cpp: song 1 played through SDL audio, the music clock the whole show
// is timed by, seeking, volume and the spectrum.
//
// Threads: everything here runs on the main thread except audioCallback, which
// SDL runs on its audio thread while holding the device lock. What the two
// share (the play cursor, a pending seek, the callback's last report) lives in
// `Shared` and is only touched under that lock (SDL_LockAudioDevice on the
// main thread); the volume target is an atomic. The arithmetic of the clock is
// PlaybackClock (clock.h), the decoding is decodeSong (song.h), the FFT is
// SpectrumAnalyzer (spectrum.h).
#include "engine/capture_access.h"
#include "engine/clock.h"
#include "engine/driven.h"
#include "engine/internal.h"
#include "engine/keys.h"
#include "engine/music.h"
#include "engine/song.h"
#include "engine/spectrum.h"
#include "engine/lumarack.h"
#include "platform/platform.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumarack::PlaybackClock;
using lumarack::Song;

// Samples per callback: about 23 ms at 44.1 kHz, small enough for a tight
// clock, large enough not to underrun on a loaded machine.
constexpr int kBufferFrames = 1024;
// A volume change reaches its target over this long, so it never clicks.
constexpr double kVolumeRampSeconds = 0.005;
// A seek fades the old position out and the new one in over this many frames
// (about 3 ms), so jumping through the song does not click.
constexpr int kSeekFadeFrames = 128;

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shared with the audio thread; guarded by the device lock.
struct Shared {
    std::int64_t cursor = 0;       // next song frame the callback plays
    std::int64_t pendingSeek = -1; // frame to jump to, or -1
    bool holding = false;          // the sound fades out and stays silent
    unsigned seekGeneration = 0;   // bumped by every seek on the main thread
    // The callback's last report, tagged with the seek it had applied.
    bool haveReport = false;
    unsigned reportGeneration = 0;
    std::int64_t reportFrames = 0;
    double reportWall = 0.0;
};

// A song being decoded on a worker thread (lumarack::prefetchSong) until
// lrkPlaySong takes it.
struct Decoding {
    bool ok = false;
    Song song;
    std::string error;
};
struct Prefetch {
    int number = 0;
    std::future<Decoding> result;
};

struct Music {
    // The song and what plays it.
    int songNumber = 0;
    Song song;
    bool audioSubsystem = false;
    SDL_AudioDeviceID device = 0;
    Shared shared;
    std::atomic<float> targetGain{1.0f};
    float gain = 1.0f;     // audio thread only
    float seekFade = 1.0f; // audio thread only: the fade-in after a seek
    float gainStep = 0.0f; // per frame, set before the device starts

    // The clock and its per-frame sample.
    bool started = false;
    PlaybackClock clock;
    double positionMs = 0.0;
    float deltaSeconds = 0.0f;
    double lastSampleWall = 0.0;
    unsigned boxesSeen = 0; // platform::messageBoxesShown() at the last sample

    // The author's transport: a rate other than 1 runs the clock from
    // rateFromMs at rateWall without the device.
    double rate = 1.0;
    double rateFromMs = 0.0;
    double rateWall = 0.0;

    // Driven mode: what the caller set for the next sample.
    double drivenPositionMs = 0.0;
    float drivenFrameSeconds = 0.0f;

    // The next song, while a worker thread decodes it.
    Prefetch prefetched;
    // A song saved while the show plays, while a worker thread decodes it,
    // and one saved again meanwhile, decoded after it.
    std::future<Decoding> reloaded;
    std::vector<unsigned char> reloadNext;
    bool reloadNextDue = false;
    // How far songs are decoded (seconds; negative: whole, up to the limit).
    double decodeUntilSeconds = -1.0;
};

Music music;

// Made on first use and kept for the process: the FFT plan is allocated once.
lumarack::SpectrumAnalyzer& analyser()
{
    static lumarack::SpectrumAnalyzer instance;
    return instance;
}

PlaybackClock::Params wallClockParams()
{
    PlaybackClock::Params p;
    p.deviceClock = false;
    return p;
}

// Writes one frame of the song (silence past its end) as stereo.
inline void songFrame(const Song& song, std::int64_t frame, float gain, std::int16_t* out)
{
    float left = 0.0f;
    float right = 0.0f;
    if (frame >= 0 && frame < song.frames()) {
        const std::size_t f = static_cast<std::size_t>(frame);
        if (song.channels == 2) {
            left = song.interleaved[2 * f];
            right = song.interleaved[2 * f + 1];
        } else if (song.channels == 1) {
            left = right = song.interleaved[f]; // mono plays on both sides
        } else {
            left = right = song.mono[f] * 32768.0f; // more channels fold to their mix
        }
    }
    out[0] = static_cast<std::int16_t>(std::lrint(std::clamp(left * gain, -32768.0f, 32767.0f)));
    out[1] = static_cast<std::int16_t>(std::lrint(std::clamp(right * gain, -32768.0f, 32767.0f)));
}

void SDLCALL audioCallback(void*, Uint8* stream, int len)
{
    Music& m = music;
    std::int16_t* out = reinterpret_cast<std::int16_t*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(std::int16_t));
    const float target = m.targetGain.load(std::memory_order_relaxed);

    auto nextGain = [&m, target]() {
        if (m.gain < target)
            m.gain = std::min(target, m.gain + m.gainStep);
        else if (m.gain > target)
            m.gain = std::max(target, m.gain - m.gainStep);
        return m.gain;
    };

    int f = 0;
    Shared& s = m.shared;
    if (s.holding) {
        // Held: what was playing fades out over the seek's fade, then
        // silence; the song's place stays where the fade ended. No report:
        // the clock runs without the device meanwhile.
        const int fade = std::min(kSeekFadeFrames, frames);
        for (; f < frames; ++f) {
            const float down =
                f < fade ? m.seekFade * static_cast<float>(fade - 1 - f) / static_cast<float>(fade) : 0.0f;
            if (down > 0.0f) {
                songFrame(m.song, s.cursor++, nextGain() * down, out + 2 * f);
            } else {
                out[2 * f] = 0;
                out[2 * f + 1] = 0;
            }
        }
        m.seekFade = 0.0f;
        return;
    }
    if (s.pendingSeek >= 0) {
        // Fade the old position out within this buffer, then jump, so the
        // report below already describes the new position.
        const int fade = std::min(kSeekFadeFrames, frames);
        for (; f < fade; ++f) {
            const float down = m.seekFade * static_cast<float>(fade - 1 - f) / static_cast<float>(fade);
            songFrame(m.song, s.cursor++, nextGain() * down, out + 2 * f);
        }
        s.cursor = s.pendingSeek;
        s.pendingSeek = -1;
        s.reportGeneration = s.seekGeneration;
        m.seekFade = 0.0f;
    }
    for (; f < frames; ++f) {
        m.seekFade = std::min(1.0f, m.seekFade + 1.0f / kSeekFadeFrames);
        songFrame(m.song, s.cursor++, nextGain() * m.seekFade, out + 2 * f);
    }
    s.haveReport = true;
    s.reportFrames = s.cursor;
    s.reportWall = wallNow();
}

void closeDevice()
{
    if (music.device != 0) {
        SDL_CloseAudioDevice(music.device); // waits for the callback to finish
        music.device = 0;
    }
}

void startClock(const PlaybackClock::Params& params)
{
    const double now = wallNow();
    music.clock = PlaybackClock(params);
    music.clock.seek(0.0, now);
    music.positionMs = 0.0;
    music.deltaSeconds = 0.0f;
    music.lastSampleWall = now;
    music.started = true;
}

// The prefetched decoding of song `number`, waited for; false when none was
// started for it (a prefetch of another song is dropped).
bool takePrefetched(int number, Decoding& out)
{
    if (!music.prefetched.result.valid())
        return false;
    Decoding decoding = music.prefetched.result.get();
    const bool match = music.prefetched.number == number;
    music.prefetched = Prefetch{};
    if (!match)
        return false;
    out = std::move(decoding);
    return true;
}

// Logs what a song that did not decode, or decoded only in part, gets; keeps
// a decoded one as the music's song. The one line a broken song gets, however
// it was decoded.
bool takeDecoded(int number, const char* name, bool ok, Song&& song, const std::string& error)
{
    if (!ok) {
        lrkMsg("lrkPlaySong(): %s does not decode (%s); the music is silent, the clock runs on "
               "the wall clock and the spectrum is flat\n",
               name, error.c_str());
        return false;
    }
    music.song = std::move(song);
    if (!music.song.damage.empty())
        lrkMsg("lrkPlaySong(): %s is damaged (%s); it plays as far as it decodes, then silence\n", name,
               music.song.damage.c_str());
    if (!music.song.cutOff.empty())
        lrkMsg("lrkPlaySong(): %s %s\n", name, music.song.cutOff.c_str());
    music.songNumber = number;
    return true;
}

// Reads and decodes song `number` unless it is the one already in memory.
// Logs the one line a missing or broken song gets.
bool loadSong(int number)
{
    if (number == music.songNumber && !music.song.empty()) {
        music.prefetched = Prefetch{};
        return true;
    }
    music.song = Song{};
    music.songNumber = 0;

    char name[32];
    std::snprintf(name, sizeof name, "song%d.ogg", number);
    Decoding early;
    if (takePrefetched(number, early)) {
        // Decoded while the show started up; what is logged, and when, is as
        // if it were decoded here.
        return takeDecoded(number, name, early.ok, std::move(early.song), early.error);
    }
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!lumarack::detail::readArchiveFile(name, lumarack::detail::kMaxSongBytes, bytes, problem)) {
        lrkMsg("lrkPlaySong(): %s %s; the music is silent, the clock runs on the wall clock and the "
               "spectrum is flat\n",
               name,
               lumarack::detail::archiveHasFile(name) ? ("cannot be read: " + problem).c_str()
                                                      : "is not in the archive");
        return false;
    }
    Song song;
    std::string error;
    const bool ok = lumarack::decodeSong(bytes.data(), bytes.size(), song, error, music.decodeUntilSeconds);
    return takeDecoded(number, name, ok, std::move(song), error);
}

// A song that ends before the show's last effect does, said once with its
// length: the show goes on in silence. Not said of a song decoded only in
// part on purpose (the offline renderer's range), nor of one whose damage or
// cut was already told.
void noteShortSong()
{
    const Song& song = music.song;
    const double showMs = lumarack::detail::scheduledEndMs();
    if (song.empty() || song.partial || !song.damage.empty() || !song.cutOff.empty() || showMs <= 0.0 ||
        song.lengthMs() >= showMs)
        return;
    lrkMsg("lrkPlaySong(): song%d.ogg lasts %.1f s, shorter than the show (%.1f s); the rest of the show is "
           "silent\n",
           music.songNumber, song.lengthMs() / 1000.0, showMs / 1000.0);
}

// Opens the device for the loaded song; false (logged) when there is none.
bool openDevice()
{
    if (!music.audioSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            lrkMsg("lrkPlaySong(): the audio device did not open (%s); the music is silent and "
                   "the clock runs on the wall clock\n",
                   SDL_GetError());
            return false;
        }
        music.audioSubsystem = true;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
        // The dummy driver consumes samples on SDL_Delay's rounded timing, not
        // a sound card's, so its count is no clock.
        lrkMsg("lrkPlaySong(): the audio driver is \"dummy\": nothing is played and the clock "
               "runs on the wall clock\n");
        return false;
    }

    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = music.song.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = audioCallback;
    // No allowed changes: SDL converts to the hardware for us, so the callback
    // always works in the song's own rate and the clock counts song frames.
    music.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (music.device == 0) {
        lrkMsg("lrkPlaySong(): the audio device did not open (%s); the music is silent and the "
               "clock runs on the wall clock\n",
               SDL_GetError());
        return false;
    }
    return true;
}

// Moves clock and song to `targetMs` (already clamped) together: the
// callback picks the new cursor up on its next buffer, and reports from
// before the seek are ignored from now on.
void seekTo(double targetMs, double now)
{
    if (music.device != 0) {
        SDL_LockAudioDevice(music.device);
        music.shared.pendingSeek = std::llround(targetMs * music.song.sampleRate / 1000.0);
        ++music.shared.seekGeneration;
        SDL_UnlockAudioDevice(music.device);
    }
    music.clock.seek(targetMs, now);
}

// Seeks are not bounded by the song's end: a song shorter than the show (cut
// short, or damaged part-way) would otherwise pin the clock at its end, or
// pull it back there from where it had run on in silence. Past the song the
// clock runs on in silence, as it does when the song simply ends.
constexpr double kSeekUnbounded = -1.0;

// Where the transport's own clock stands at `now` (rate other than 1).
double ratePosition(double now)
{
    return std::max(0.0, music.rateFromMs + music.rate * (now - music.rateWall) * 1000.0);
}

void setHolding(bool holding)
{
    if (music.device == 0)
        return;
    SDL_LockAudioDevice(music.device);
    music.shared.holding = holding;
    SDL_UnlockAudioDevice(music.device);
}

} // namespace

namespace lumarack {

void setMusicRate(double rate, double fromMs)
{
    if (lumarack::drivenMode() || std::isnan(rate) || rate < 0.0)
        return;
    if (!music.started)
        startClock(wallClockParams());
    const double now = wallNow();
    const double from = std::max(0.0, fromMs);
    if (rate == 1.0) {
        const bool wasOwnClock = music.rate != 1.0;
        music.rate = 1.0;
        if (wasOwnClock) {
            // The seek and the end of the hold are taken in the same buffer.
            if (music.device != 0)
                SDL_LockAudioDevice(music.device);
            music.shared.holding = false;
            if (music.device != 0)
                SDL_UnlockAudioDevice(music.device);
            seekTo(from, now);
        }
        return;
    }
    music.rate = rate;
    music.rateFromMs = from;
    music.rateWall = now;
    setHolding(true);
}

void seekMusic(double ms)
{
    const double target = std::max(0.0, std::isnan(ms) ? 0.0 : ms);
    if (lumarack::drivenMode()) {
        music.drivenPositionMs = target;
        return;
    }
    if (!music.started)
        startClock(wallClockParams());
    const double now = wallNow();
    if (music.rate != 1.0) {
        music.rateFromMs = target;
        music.rateWall = now;
        return;
    }
    seekTo(target, now);
}

void setFrameClock(double positionMs, float frameSeconds)
{
    music.positionMs = positionMs;
    music.deltaSeconds = frameSeconds;
}

double framePositionMs()
{
    return music.positionMs;
}

float musicVolume()
{
    return music.targetGain.load(std::memory_order_relaxed);
}

void setDrivenClock(double positionMs, float frameSeconds)
{
    music.drivenPositionMs = positionMs;
    music.drivenFrameSeconds = frameSeconds;
}

void decodeSongsUntil(double seconds)
{
    music.decodeUntilSeconds = seconds;
}

bool readSongPcm(std::vector<std::int16_t>& interleaved, int& channels, int& sampleRate)
{
    interleaved.clear();
    channels = 0;
    sampleRate = 0;
    if (music.songNumber != 1 || music.song.empty())
        return false;
    sampleRate = music.song.sampleRate;
    if (music.song.channels <= 2) {
        interleaved = music.song.interleaved;
        channels = music.song.channels;
        return true;
    }
    // More channels play as their mix on both sides (songFrame): so does the
    // video, one channel of it.
    interleaved.resize(music.song.mono.size());
    for (std::size_t f = 0; f < interleaved.size(); ++f)
        interleaved[f] =
            static_cast<std::int16_t>(std::lrint(std::clamp(music.song.mono[f] * 32768.0f, -32768.0f, 32767.0f)));
    channels = 1;
    return true;
}

void prefetchSong(int number)
{
    if (number == music.songNumber && !music.song.empty())
        return;
    char name[32];
    std::snprintf(name, sizeof name, "song%d.ogg", number);
    // Read here: the archive is only ever read on the main thread. A song
    // that cannot be read is left to lrkPlaySong, which logs why.
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!lumarack::detail::readArchiveFile(name, lumarack::detail::kMaxSongBytes, bytes, problem))
        return;
    music.prefetched = Prefetch{};
    music.prefetched.number = number;
    music.prefetched.result =
        std::async(std::launch::async, [bytes = std::move(bytes), until = music.decodeUntilSeconds] {
            Decoding d;
            d.ok = lumarack::decodeSong(bytes.data(), bytes.size(), d.song, d.error, until);
            return d;
        });
}

void reloadSong(std::vector<unsigned char> bytes)
{
    // A decoding still at work is not waited for (that would hold the
    // frame): the newer save waits for it and is decoded after, in its place.
    if (music.reloaded.valid()) {
        music.reloadNext = std::move(bytes);
        music.reloadNextDue = true;
        return;
    }
    music.reloaded = std::async(std::launch::async, [bytes = std::move(bytes), until = music.decodeUntilSeconds] {
        Decoding d;
        d.ok = lumarack::decodeSong(bytes.data(), bytes.size(), d.song, d.error, until);
        return d;
    });
}

int takeReloadedSong(std::string& problem)
{
    if (!music.reloaded.valid() || music.reloaded.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return 0;
    if (music.reloadNextDue) {
        // Saved again meanwhile: this one is dropped for the newer.
        music.reloaded.get();
        music.reloadNextDue = false;
        reloadSong(std::move(music.reloadNext));
        music.reloadNext = {};
        return 0;
    }
    Decoding d = music.reloaded.get();
    if (!d.ok) {
        problem = d.error;
        return -1;
    }
    if (!music.song.empty() && d.song.sampleRate != music.song.sampleRate) {
        problem = "its rate is " + std::to_string(d.song.sampleRate) + " Hz, the song playing has " +
                  std::to_string(music.song.sampleRate) + " Hz (a restart plays it)";
        return -1;
    }
    // The callback plays on from the same cursor in the new samples; the
    // pending seek to that very frame gives the switch the seek's fade, so
    // it does not click, and the clock, counting the same frames, does not
    // move. The old samples are freed after the lock.
    if (music.device != 0) {
        SDL_LockAudioDevice(music.device);
        std::swap(music.song, d.song);
        if (music.shared.pendingSeek < 0 && !music.shared.holding)
            music.shared.pendingSeek = music.shared.cursor;
        SDL_UnlockAudioDevice(music.device);
    } else {
        std::swap(music.song, d.song);
    }
    return 1;
}

namespace detail {

void musicShutDown()
{
    // A decoding nobody took is waited for and dropped.
    music.prefetched = Prefetch{};
    music.reloaded = {};
    music.reloadNext = {};
    music.reloadNextDue = false;
    closeDevice();
    if (music.audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        music.audioSubsystem = false;
    }
    music.song = Song{};
    music.songNumber = 0;
    music.shared = Shared{};
    music.targetGain.store(1.0f);
    music.gain = 1.0f;
    music.seekFade = 1.0f;
    music.started = false;
    music.clock = PlaybackClock(wallClockParams());
    music.positionMs = 0.0;
    music.deltaSeconds = 0.0f;
    music.drivenPositionMs = 0.0;
    music.drivenFrameSeconds = 0.0f;
    music.decodeUntilSeconds = -1.0;
    music.rate = 1.0;
}

} // namespace detail
} // namespace lumarack

extern "C" {

void lrkInitTimer()
{
    // A song already playing starts over with the timer; otherwise the timer
    // runs on the wall until lrkPlaySong starts a device.
    if (music.device != 0 && music.started)
        seekTo(0.0, wallNow());
    else
        startClock(wallClockParams());
}

void lrkPlaySong(int song)
{
    closeDevice();
    const bool haveSong = loadSong(song);
    if (lumarack::drivenMode()) {
        noteShortSong();
        if (!music.started)
            startClock(wallClockParams());
        return; // the caller's clock; nothing is played
    }
    if (!haveSong || !openDevice()) {
        noteShortSong();
        startClock(wallClockParams());
        return;
    }

    const double rate = music.song.sampleRate;
    PlaybackClock::Params params;
    params.sampleRate = rate;
    // What the callback hands over is heard after the device's own buffer
    // has played out; SDL does not tell how long that is, so take it as one
    // more buffer of the size SDL gave us.
    params.latencySeconds = 2.0 * kBufferFrames / rate;
    music.gainStep = static_cast<float>(1.0 / (kVolumeRampSeconds * rate));
    music.gain = music.targetGain.load();
    music.seekFade = 1.0f;
    music.shared = Shared{};
    startClock(params);
    // SDL plays silence while the device is paused: start at once, log after.
    SDL_PauseAudioDevice(music.device, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    const int channels = music.song.channels;
    const std::string streams =
        music.song.streams > 1 ? ", " + std::to_string(music.song.streams) + " chained streams" : std::string();
    lrkMsg("lrkPlaySong(): playing song%d.ogg (%d Hz, %s, %s%.1f s%s) through \"%s\"\n", music.songNumber,
           music.song.sampleRate,
           channels == 1   ? "mono"
           : channels == 2 ? "stereo"
                           : "more than two channels",
           music.song.partial ? "the first " : "", music.song.lengthMs() / 1000.0, streams.c_str(),
           driver != nullptr ? driver : "?");
    noteShortSong();
}

void lrkUpdateTimer()
{
    lumarack::detail::keysFrameBegins();
    if (!music.started)
        startClock(wallClockParams());
    if (lumarack::drivenMode()) {
        music.positionMs = music.drivenPositionMs;
        music.deltaSeconds = music.drivenFrameSeconds;
        return;
    }
    if (music.device != 0) {
        SDL_LockAudioDevice(music.device);
        const Shared s = music.shared;
        SDL_UnlockAudioDevice(music.device);
        if (s.haveReport && s.reportGeneration == s.seekGeneration)
            music.clock.report(s.reportFrames, s.reportWall);
    }
    const double now = wallNow();
    music.positionMs = music.rate != 1.0 ? ratePosition(now) : music.clock.sample(now);
    // A frame after a message box would count the box's wait as its own
    // time (an exit fade asked for while the box was open would end at once):
    // it keeps the last frame's.
    const unsigned boxes = platform::messageBoxesShown();
    if (boxes == music.boxesSeen)
        music.deltaSeconds = static_cast<float>(now - music.lastSampleWall);
    music.boxesSeen = boxes;
    music.lastSampleWall = now;
}

int lrkGetModulePosition()
{
    return static_cast<int>(
        std::clamp(std::trunc(music.positionMs), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

float lrkGetDeltaTime()
{
    return music.deltaSeconds;
}

// The scale is SpectrumAnalyzer's: |X[k]| * 2 / sum(Hann window), so a
// full-scale sine reads about 1.0 in its bin and silence 0. Bins are spaced by
// the song's own rate / 1024 (44100 / 1024 Hz for the show's song).
void lrkGetSpectrum(float* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return;
    const Song& song = music.song;
    if (song.empty()) {
        std::fill(buffer, buffer + count, 0.0f);
        return;
    }
    // The window ends at the sample the clock stands on: ms * rate / 1000.
    const auto endSample = static_cast<std::int64_t>(std::floor(music.positionMs * song.sampleRate / 1000.0));
    analyser().analyse(song.mono.data(), song.frames(), endSample, buffer, count);
}

void lrkAdjustTime(float ms)
{
    if (!music.started)
        startClock(wallClockParams());
    if (lumarack::drivenMode()) {
        music.drivenPositionMs = lumarack::seekTarget(music.drivenPositionMs, ms, kSeekUnbounded);
        return;
    }
    // Relative to where the clock stands now, not to the frame's sample, so
    // that holding a seek key moves exactly one step per frame.
    const double now = wallNow();
    if (music.rate != 1.0) {
        music.rateFromMs = lumarack::seekTarget(ratePosition(now), ms, kSeekUnbounded);
        music.rateWall = now;
        return;
    }
    seekTo(lumarack::seekTarget(music.clock.peek(now), ms, kSeekUnbounded), now);
}

void lrkSetVolume(float volume)
{
    const float gain = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    music.targetGain.store(gain, std::memory_order_relaxed);
}

} // extern "C"
