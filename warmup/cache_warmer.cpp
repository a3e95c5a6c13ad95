// cache_warmer.cpp: see cache_warmer.h.
#include "warmup/cache_warmer.h"
#include "common/data_archive.h"
#include "common/terminal_text.h"

#include "engine/archive.h"
#include "engine/driven.h"
#include "demo/cue_tables.h"
#include "demo/frame_values.h"
#include "engine/log.h"
#include "engine/texture_choice.h"
#include "engine/lumarack.h"
#include "warmup/warm_cache_stamp.h"
#include "warmup/warm_up_plan.h"
#include "platform/shader_cache.h"
#include "render/gl_startup.h"
#include "render/render_targets.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "setup/display_settings.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kHelperName = "m3917-warm-cache";
constexpr int kBadCommandLineStatus = 2;
using Clock = std::chrono::steady_clock;

// What a helper is expected to take, generously (llvmpipe compiles a pass in
// about a third of a second; a wave's start decodes the images it needs): a
// start per wave and half a second per pass. One still at work a few seconds after that
// is stuck (stopped, starved, looping in the driver) and is ended; the show
// then compiles its passes itself, which only costs time.
constexpr auto kWaveStartTime = std::chrono::milliseconds(500);
constexpr auto kPassTime = std::chrono::milliseconds(500);
constexpr auto kGraceTime = std::chrono::seconds(3);
// How often the show looks at its helpers and its window while it waits.
constexpr auto kWaitPoll = std::chrono::milliseconds(5);

struct Helper {
    pid_t pid = -1;
    int status = -1; // its exit status once reaped; -1 while it runs or when it was ended
    bool running = true;
    WarmUpShare draws{0, false}; // every pass of its waves
    bool loaded = false;         // the show has drawn its passes since it finished
    Clock::time_point deadline;  // ended if still at work then
    int queue = -1;              // the read end of its pass queue, or -1 (see makePassQueue)
};

struct Warmers {
    std::vector<Helper> helpers;
    WarmUpTarget target;
    bool atPlay = false; // the show waits for them before its warm-up
    bool oneWaveEach = false;
    WarmUpShare showFirst{0, false};
    std::vector<WarmUpShare> showLater;
    bool showRemakes = false;
};

Warmers g_warmers;

// Set when helpers filled the cache for a target: the show stamps it after
// its warm-up (warmup/warm_cache_stamp.h).
struct StampDue {
    bool due = false;
    WarmUpTarget target;
};
StampDue g_stampDue;

// The helper: beside this program (the build tree), else where an install
// puts it, libexec/m3917/ under the prefix of this program's bin/. Empty
// when it is in neither place.
std::string helperPath()
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    self.resize(static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string dir = self.substr(0, slash + 1);
    for (const std::string& path : {dir + kHelperName, dir + "../libexec/m3917/" + kHelperName}) {
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reap(Helper& helper, bool block)
{
    if (!helper.running)
        return;
    int status = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(helper.pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return;
    helper.running = false;
    helper.status = got == helper.pid ? exitStatus(status) : -1;
}

bool anyRunning()
{
    for (Helper& helper : g_warmers.helpers) {
        reap(helper, false);
        if (helper.running)
            return true;
    }
    return false;
}

bool allFinishedWell()
{
    if (g_warmers.helpers.empty() || anyRunning())
        return false;
    for (const Helper& helper : g_warmers.helpers) {
        if (helper.status != 0)
            return false;
    }
    return true;
}

bool powerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The driver compiles apart for textures and targets whose sides are powers
// of two; the show's are the window's size, its half and three quarters.
// Targets are alike when their kinds are the same.
std::string kindOf(const WarmUpTarget& target)
{
    const auto shape = [](int side) {
        return (powerOfTwo(side) ? 1 : 0) | (powerOfTwo(side / 2) ? 2 : 0) | (powerOfTwo(side * 3 / 4) ? 4 : 0);
    };
    return std::to_string(shape(target.width)) + " " + std::to_string(shape(target.height)) +
           (target.lowRes ? " low-res" : " full-res");
}

bool likeTargets(const WarmUpTarget& a, const WarmUpTarget& b)
{
    return a.data == b.data && kindOf(a) == kindOf(b);
}

// Starts the helper program drawing `waves`; its process id, or -1.
pid_t spawnHelperProcess(const std::string& path, const WarmUpTarget& target, const std::vector<WarmUpShare>& waves,
                         bool background, int queue = -1)
{
    std::vector<std::string> args{kHelperName, "--size",
                                  std::to_string(target.width) + "x" + std::to_string(target.height)};
    if (target.lowRes)
        args.emplace_back("--low-res");
    if (!target.data.empty()) {
        args.emplace_back("--data");
        args.push_back(target.data);
    }
    if (background)
        args.emplace_back("--background");
    if (queue >= 0)
        args.emplace_back("--queue");
    for (const WarmUpShare& wave : waves) {
        args.emplace_back("--wave");
        args.push_back(formatWave(wave));
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Its own output would only interleave with the dialog's or the show's;
    // it has nothing to tell the viewer.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (queue >= 0)
        posix_spawn_file_actions_adddup2(&actions, queue, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// A helper at Play with one wave takes its passes from a queue, a pipe on
// its standard input holding one byte per pass (its index in
// showWarmUpPasses), written whole and closed before it starts. When the
// show has drawn its own share and the helper is still at work, the show
// takes passes from the same queue: a byte read by one is gone for the
// other, so each pass is compiled once, by whoever is free first, and the
// show's processor does not idle while its helper still has passes it has
// not begun (compile times differ from pass to pass by up to four times).
// Only where every pass is a program of its own: a show that compiled a
// pass of a program whose other passes a helper files would look those up
// under keys nobody files (warm_up_plan.h).
bool onePassPerProgram(const std::vector<WarmUpPass>& passes)
{
    std::set<std::string> programs;
    for (const WarmUpPass& pass : passes) {
        if (!pass.draws.composite && !programs.insert(pass.program).second)
            return false;
    }
    return true;
}

// The read end of a queue holding the passes of `wave` (close-on-exec), or
// -1 when no pipe can be made; the helper then draws its wave whole.
int makePassQueue(const std::vector<WarmUpPass>& passes, const WarmUpShare& wave)
{
    std::string bytes;
    for (std::size_t p = 0; p < passes.size() && p < 256; ++p) {
        const WarmUpShare& draws = passes[p].draws;
        if ((draws.states & wave.states) != 0 || (draws.composite && wave.composite))
            bytes.push_back(static_cast<char>(p));
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    // A few bytes: the pipe takes them at once.
    const bool written = ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(ends[1]);
    if (!written) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

// The next pass index from a queue, or -1 when it is empty (every writer
// has closed its end, so this never waits).
int takeFromQueue(int queue)
{
    unsigned char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(queue, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

void closeQueue(Helper& helper)
{
    if (helper.queue >= 0)
        ::close(helper.queue);
    helper.queue = -1;
}

// The part of `wave` that is pass `index` of `passes` (nothing for an
// index out of range).
WarmUpShare passOfWave(const std::vector<WarmUpPass>& passes, int index, const WarmUpShare& wave)
{
    if (index < 0 || static_cast<std::size_t>(index) >= passes.size())
        return WarmUpShare{0, false};
    const WarmUpShare& draws = passes[static_cast<std::size_t>(index)].draws;
    return WarmUpShare{draws.states & wave.states, draws.composite && wave.composite};
}

// Starts one helper drawing `waves`; false when it could not be started.
// With `queued`, a helper of one wave takes its passes from a queue.
bool spawnHelper(const std::string& path, const WarmUpTarget& target, const std::vector<WarmUpShare>& waves,
                 bool background, bool queued = false)
{
    const int queue = queued && waves.size() == 1 ? makePassQueue(showWarmUpPasses(), waves.front()) : -1;
    const pid_t pid = spawnHelperProcess(path, target, waves, background, queue);
    const bool started = pid > 0;
    if (!started && queue >= 0)
        ::close(queue);
    if (started) {
        Helper helper;
        helper.pid = pid;
        helper.queue = queue;
        int passes = 0;
        for (const WarmUpShare& wave : waves) {
            helper.draws.states |= wave.states;
            helper.draws.composite = helper.draws.composite || wave.composite;
            passes += std::popcount(wave.states) + (wave.composite ? 1 : 0);
        }
        helper.deadline =
            Clock::now() + kWaveStartTime * static_cast<int>(waves.size()) + kPassTime * passes + kGraceTime;
        g_warmers.helpers.push_back(helper);
    }
    return started;
}

// Starts the plan's helpers; false (with none left running) when the helper
// program is not there or the cache is off.
bool startPlan(const WarmUpPlan& plan, const WarmUpTarget& target, const char* helper, bool background,
               bool queued = false)
{
    if (!shaderCacheWritable())
        return false;
    const std::string path = helper != nullptr ? std::string(helper) : helperPath();
    if (path.empty() || ::access(path.c_str(), X_OK) != 0)
        return false;
    g_warmers.target = target;
    for (const std::vector<WarmUpShare>& waves : plan.helpers)
        spawnHelper(path, target, waves, background, queued);
    return !g_warmers.helpers.empty();
}

void endHelper(Helper& helper)
{
    if (!helper.running)
        return;
    ::kill(helper.pid, SIGKILL);
    reap(helper, true);
}

// Between the warm-up's draws and while the show waits: throws
// WarmUpCancelled when the program is asked to end.
struct Watch {
    WarmUpProgress progress = nullptr;
    void* user = nullptr;
    StartupCancelled cancelled = nullptr;

    void check() const
    {
        if (cancelled != nullptr && cancelled())
            throw WarmUpCancelled{};
    }
    static void onProgress(int done, int total, void* self)
    {
        const Watch& watch = *static_cast<const Watch*>(self);
        if (watch.progress != nullptr)
            watch.progress(done, total, watch.user);
        watch.check();
    }
};

// After the show's own share: its programs made anew from their sources, as
// a fresh start makes them, so that the passes its helpers compile are found
// in the cache (a program the show has compiled once would look its other
// passes up under keys nobody files). The old programs' GL objects, with the
// code compiled for them, are given back.
void remakeShowPrograms()
{
    if (ShaderManager::instance != nullptr) {
        for (auto& [name, program] : ShaderManager::instance->programs)
            program->discard();
    }
    ShaderManager::release();
    ShaderManager::create();
}

// Waits for the helpers, ending each that is still at work past its
// deadline. The passes of each one that finished well are drawn as soon as
// it has, so that what the driver loads from its cache is loaded while the
// others still compile, and little is left to load after the last one.
void awaitHelpers(Watch& watch)
{
    for (;;) {
        bool running = false;
        const Clock::time_point now = Clock::now();
        for (Helper& helper : g_warmers.helpers) {
            reap(helper, false);
            if (helper.running && now >= helper.deadline)
                endHelper(helper);
            if (helper.running) {
                running = true;
            } else if (!helper.loaded && helper.status == 0) {
                helper.loaded = true;
                const WarmUpShare draws = helper.draws;
                warmUpFramePasses(Watch::onProgress, &watch, draws);
            }
        }
        if (!running)
            return;
        watch.check();
        std::this_thread::sleep_for(kWaitPoll);
    }
}

// After the show's own share: the passes its helpers have not begun, from
// their queues, drawn by the show while they work on theirs.
void takeHelpersPasses(Watch& watch)
{
    const std::vector<WarmUpPass> passes = showWarmUpPasses();
    int taken = 0;
    for (Helper& helper : g_warmers.helpers) {
        if (helper.queue < 0)
            continue;
        for (int index = takeFromQueue(helper.queue); index >= 0; index = takeFromQueue(helper.queue)) {
            const WarmUpShare pass = passOfWave(passes, index, helper.draws);
            warmUpFramePasses(Watch::onProgress, &watch, pass);
            ++taken;
        }
        closeQueue(helper);
    }
    if (taken > 0)
        lrkMsg("warmUpShowPasses(): the show drew %d of its helpers' passes\n", taken);
}

// A helper's resident memory peaks at about 350 MB (the archive's textures
// and the compiler); the show itself needs about 400 MB beside them.
constexpr long long kHelperBytes = 400LL << 20;
constexpr long long kShowBytes = 500LL << 20;

// How many helpers the memory the system has free holds beside the show; a
// large number when that cannot be read.
int helpersMemoryHolds()
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr)
        return 1 << 20;
    char line[256];
    long long availableKb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "MemAvailable: %lld kB", &availableKb) == 1)
            break;
    }
    std::fclose(f);
    if (availableKb < 0)
        return 1 << 20;
    const long long spare = availableKb * 1024 - kShowBytes;
    return spare > 0 ? static_cast<int>(std::min<long long>(spare / kHelperBytes, 1 << 20)) : 0;
}

// The most helpers the M3917_WARM_HELPERS setting allows; a large number
// when it is unset or not understood (said in the log).
int helpersSettingAllows()
{
    const char* text = std::getenv("M3917_WARM_HELPERS");
    const int limit = helperLimitFromSetting(text);
    if (limit == -2)
        lrkMsg("M3917_WARM_HELPERS=\"%s\" is not a number of helpers (0 or more); ignored\n", text);
    return limit < 0 ? 1 << 20 : limit;
}

// Processors less one for the show (at least one while the dialog is open,
// when the show is not running yet), and no more than the memory holds and
// the setting allows.
int helpersToStart(bool showRunning)
{
    const int processors = usableProcessors();
    const int byProcessors = showRunning ? processors - 1 : std::max(processors - 1, 1);
    return std::max(0, std::min({byProcessors, helpersMemoryHolds(), helpersSettingAllows()}));
}

bool parseSize(const char* text, int& width, int& height)
{
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || *end != 'x')
        return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// The GL half of startShow: the engine on a hidden window, the archive's
// textures, the render targets and the shader registry, made as the show
// makes them, so that the driver sees the very same programs and bindings.
void startShowGraphics(const DisplaySettings& settings)
{
    lrkInitEx(settings.width(), settings.height(), settings.bitsPerPixel, false, true, false, false, 0,
              settings.aspectRatioIndex, kDataArchiveName, settings.refreshRate);
    lrkUploadTextures();
    startGl();
    setScreenSize(settings.width(), settings.height());
    renderTargets.init();
    ShaderManager::create();
}

// Releases what startShowGraphics made, in the order the show's own end does.
void shutDownShowGraphics()
{
    renderTargets.release();
    ShaderManager::release();
    lrkSetGamma(0);
    lrkShutDown();
}

} // namespace

bool shaderCacheWritable()
{
    std::string why;
    const platform::ShaderCacheState state = platform::prepareShaderCache(why);
    if (state == platform::ShaderCacheState::Unwritable)
        lrkMsg("The GL driver's shader cache %s; it is switched off for this run\n", why.c_str());
    return state == platform::ShaderCacheState::Usable;
}

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void startCacheWarmers(const WarmUpTarget& target, const char* helper)
{
    if (!g_warmers.helpers.empty() || cacheStampMatches(kindOf(target), target.data))
        return;
    const int helpers = helpersToStart(false);
    const WarmUpPlan plan = planWarmUp(showWarmUpPasses(), helpers, false);
    if (!startPlan(plan, target, helper, true))
        return;
    g_warmers.oneWaveEach = std::all_of(plan.helpers.begin(), plan.helpers.end(),
                                        [](const std::vector<WarmUpShare>& waves) { return waves.size() == 1; });
}

int startPlayWarmers(const WarmUpTarget& target, int helpers, const char* helper)
{
    g_stampDue = StampDue{};
    if (cacheStampMatches(kindOf(target), target.data)) {
        stopCacheWarmers();
        return 0;
    }
    if (allFinishedWell() && likeTargets(g_warmers.target, target)) {
        // The dialog stayed open long enough: the cache holds it all.
        g_warmers = Warmers{};
        g_stampDue = StampDue{true, target};
        return 0;
    }
    if (anyRunning() && g_warmers.oneWaveEach && likeTargets(g_warmers.target, target)) {
        // Still at work, each on its one start: the show waits for them as
        // it would for a new set, which would only begin again.
        g_warmers.atPlay = true;
        return static_cast<int>(std::count_if(g_warmers.helpers.begin(), g_warmers.helpers.end(),
                                              [](const Helper& h) { return h.running; }));
    }
    stopCacheWarmers();
    if (helpers < 0)
        helpers = helpersToStart(true);
    const WarmUpPlan plan = planWarmUp(showWarmUpPasses(), helpers, true);
    if (!startPlan(plan, target, helper, false, onePassPerProgram(showWarmUpPasses())))
        return 0;
    std::string shares =
        "the show " + (plan.showFirst.states != 0 || plan.showFirst.composite ? "[" + formatWave(plan.showFirst) + "]"
                                                                              : std::string("none"));
    for (const WarmUpShare& wave : plan.showLater)
        shares += " [" + formatWave(wave) + "]";
    for (std::size_t h = 0; h < plan.helpers.size(); ++h) {
        shares += "; helper " + std::to_string(h + 1) + ":";
        for (const WarmUpShare& wave : plan.helpers[h])
            shares += " [" + formatWave(wave) + "]";
    }
    lrkMsg("startPlayWarmers(): %zu helpers at Play: %s\n", plan.helpers.size(), shares.c_str());
    g_warmers.atPlay = true;
    g_warmers.showFirst = plan.showFirst;
    g_warmers.showLater = plan.showLater;
    g_warmers.showRemakes = plan.showRemakes;
    return static_cast<int>(g_warmers.helpers.size());
}

void stopCacheWarmers()
{
    // SIGKILL: the engine's window library turns SIGTERM into a quit event,
    // which a helper never reads. The driver files each cache entry whole
    // (written aside, then renamed), so nothing half-written is left.
    for (Helper& helper : g_warmers.helpers) {
        if (helper.running)
            ::kill(helper.pid, SIGKILL);
    }
    for (Helper& helper : g_warmers.helpers) {
        reap(helper, true);
        closeQueue(helper);
    }
    g_warmers = Warmers{};
}

int waitForCacheWarmers()
{
    if (g_warmers.helpers.empty())
        return -1;
    bool well = true;
    for (Helper& helper : g_warmers.helpers) {
        reap(helper, true);
        well = well && helper.status == 0;
    }
    return well ? 0 : 1;
}

void warmUpShowPasses(WarmUpProgress progress, void* user, StartupCancelled cancelled)
{
    Watch watch{progress, user, cancelled};
    Watch quiet{nullptr, nullptr, cancelled};
    try {
        const Clock::time_point begun = Clock::now();
        Clock::time_point ownDone = begun;
        Clock::time_point waited = begun;
        int helpers = 0;
        if (g_warmers.atPlay && !g_warmers.helpers.empty()) {
            helpers = static_cast<int>(g_warmers.helpers.size());
            // The start-up picture stands while the show waits.
            Watch::onProgress(0, 1, &watch);
            if (g_warmers.showFirst.states != 0 || g_warmers.showFirst.composite)
                warmUpFramePasses(Watch::onProgress, &quiet, g_warmers.showFirst);
            if (g_warmers.showRemakes)
                remakeShowPrograms();
            for (const WarmUpShare& wave : g_warmers.showLater) {
                warmUpFramePasses(Watch::onProgress, &quiet, wave);
                remakeShowPrograms();
            }
            takeHelpersPasses(quiet);
            ownDone = Clock::now();
            awaitHelpers(quiet);
            waited = Clock::now();
            if (allFinishedWell())
                g_stampDue = StampDue{true, g_warmers.target};
            g_warmers = Warmers{};
        }
        warmUpFramePasses(Watch::onProgress, &watch);
        const auto seconds = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double>(to - from).count();
        };
        lrkMsg("warmUpShowPasses(): %.2f s: the show's own share %.2f s, then with %d helpers %.2f s, every pass "
               "%.2f s\n",
               seconds(begun, Clock::now()), seconds(begun, ownDone), helpers, seconds(ownDone, waited),
               seconds(waited, Clock::now()));
    } catch (const WarmUpCancelled&) {
        stopCacheWarmers();
        g_stampDue = StampDue{};
        throw;
    }
    if (g_stampDue.due)
        writeCacheStamp(kindOf(g_stampDue.target), g_stampDue.target.data);
    g_stampDue = StampDue{};
}

int runCacheWarmUp(int argc, char** argv)
{
    WarmUpTarget target;
    bool background = false;
    bool queued = false;
    std::vector<WarmUpShare> waves;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        WarmUpShare wave;
        if (arg == "--size" && hasValue && parseSize(argv[i + 1], target.width, target.height)) {
            ++i;
        } else if (arg == "--low-res") {
            target.lowRes = true;
        } else if (arg == "--background") {
            background = true;
        } else if (arg == "--queue") {
            queued = true;
        } else if (arg == "--data" && hasValue) {
            target.data = argv[++i];
        } else if (arg == "--wave" && hasValue && parseWave(argv[i + 1], wave)) {
            waves.push_back(wave);
            ++i;
        } else {
            std::fprintf(stderr, "%s: not understood: %s\n", kHelperName, terminal_text::quoteValue(arg).c_str());
            return kBadCommandLineStatus;
        }
    }
    if (waves.empty()) {
        const WarmUpPlan plan = planWarmUp(showWarmUpPasses(), 1, false);
        if (!plan.helpers.empty())
            waves = plan.helpers.front();
    }
    // Low priority while the dialog is open: it stays responsive.
    if (background && ::nice(10) == -1) {
        // Not fatal: the helper only runs at the normal priority then.
    }
    static DisplaySettings settings([target](int index, DisplayMode& out) {
        if (index != 0)
            return false;
        out = {static_cast<std::uint32_t>(target.width), static_cast<std::uint32_t>(target.height), 32, 60};
        return true;
    });
    settings.lowResRenderTargets = target.lowRes;
    installDisplaySettings(&settings);
    if (!target.data.empty())
        lumarack::setArchiveOverride(target.data.c_str());
    lumarack::enableDrivenMode();
    // The show's log is the show's: nothing of the helper goes into it.
    lumarack::setLogSink([](const char*, void*) {}, nullptr);
    for (const WarmUpShare& wave : waves) {
        // Only the programs and images the wave's passes use are made (no
        // scene program for the compositing alone), and the grain stays
        // blank: what the driver compiles depends on the kinds of texture
        // bound, not on their texels.
        std::set<std::string> programs;
        std::set<std::string> images;
        for (std::int32_t state = 0; state < static_cast<std::int32_t>(demo::kSceneCues.size()); ++state) {
            if (((wave.states >> state) & 1u) == 0)
                continue;
            const int shaderId = shaderIdForState(state);
            programs.insert(programNames[shaderId]);
            if (const char* detail = detailTextureName(state, shaderId))
                images.insert(detail);
            images.insert(backgroundName(state));
        }
        if (wave.composite)
            images.insert({backgroundName(0), "flare.png", "fg.jpg"});
        ShaderManager::onlyScenePrograms = programs;
        lumarack::uploadOnlyImages(images);
        renderTargets.fillNoise = false;
        startShowGraphics(settings);
        if (!queued) {
            warmUpFramePasses(nullptr, nullptr, wave);
        } else {
            // One pass at a time, as long as the queue on standard input
            // holds one the show has not taken.
            const std::vector<WarmUpPass> passes = showWarmUpPasses();
            for (int index = takeFromQueue(0); index >= 0; index = takeFromQueue(0))
                warmUpFramePasses(nullptr, nullptr, passOfWave(passes, index, wave));
        }
        shutDownShowGraphics();
    }
    return 0;
}

int startReloadWarmer(const WarmUpTarget& target, const std::vector<WarmUpShare>& waves, const char* helper)
{
    if (waves.empty() || !shaderCacheWritable() || helperLimitFromSetting(std::getenv("M3917_WARM_HELPERS")) == 0)
        return -1;
    const std::string path = helper != nullptr ? std::string(helper) : helperPath();
    if (path.empty() || ::access(path.c_str(), X_OK) != 0)
        return -1;
    // At low priority: the show's own frames come first.
    return spawnHelperProcess(path, target, waves, true);
}

bool reloadWarmerDone(int pid)
{
    if (pid <= 0)
        return true;
    int status = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    return got != 0;
}

void endReloadWarmer(int pid)
{
    if (pid <= 0 || reloadWarmerDone(pid))
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}
