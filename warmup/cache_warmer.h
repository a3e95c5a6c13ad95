// cache_warmer.h: fills the GL driver's shader cache with helper processes,
// while the setup dialog is open and again at Play, so that a first start
// costs about what a warm one does.
//
// The driver compiles a program's machine code at its first draw, for every
// kind of texture binding it is drawn with; on a machine without a GPU
// (llvmpipe) that takes seconds, one compile at a time per process, and the
// driver keeps what it compiled in its on-disk cache. The helper,
// m3917-warm-cache beside the program (in the build) or in libexec/m3917/
// beside its bin/ (installed), makes the show's textures, targets and
// programs on a hidden window and draws a share of the warm-up's passes;
// several run at once, one per processor that the show does not need, each
// with passes the driver files under the keys the show looks up (see
// warmup/warm_up_plan.h for how the passes are shared out).
//
// The host starts helpers for the whole warm-up, at low priority, just before
// the dialog. At Play, if they finished for a window like the chosen one,
// nothing more is started; if they are still at work for one, each on its
// only start, the show waits for them; otherwise they are ended and a new set
// shares the warm-up with the show for the chosen window: the show makes its
// own window, textures and programs meanwhile, draws a share of its own as
// one more worker (its processor never idles on the wait; with part of a
// program in it, it then makes its programs anew, see warm_up_plan.h), then
// takes the passes its helpers have not begun from their queues (where every
// pass is a program of its own: each helper takes its passes one at a time
// from a queue on its standard input, and a pass taken by one is gone for
// the other), waits for the helpers and then draws every pass, loading what
// they compiled. The
// show's own warm-up always draws every pass, so a helper that fails or is
// missing only costs time. Nothing is started when the helper is not there
// or the driver's cache is switched off (MESA_SHADER_CACHE_DISABLE) or cannot
// be written (a read-only or full file system: then it is switched off for
// the run, see shaderCacheWritable); the show then starts as it always did.
// Helpers end with the program (whatever way it ends) and their output never
// reaches the show's log. Main thread only.
#pragma once

#include "demo/frame_passes.h"

#include <string>
#include <vector>

// What the helpers draw for: the window's size and the low-resolution
// choice, and the show's archive (empty: the helper's own lookup).
struct WarmUpTarget {
    int width = 1280;
    int height = 720;
    bool lowRes = false;
    std::string data;
};

// While the dialog is open: helpers for the whole warm-up, as many as
// processors less one (at least one), at low priority. Never more than the
// free memory holds beside the show (about 400 MB each), nor than the
// M3917_WARM_HELPERS setting allows (warm_up_plan.h). No effect while
// helpers run. `helper` names the program where it is not beside the running
// one (the benchmarks, the tests).
void startCacheWarmers(const WarmUpTarget& target, const char* helper = nullptr);

// At Play, before startShow: see above. `helpers` is how many share the
// warm-up with the show; -1 for processors less one (and no more than the
// free memory holds and the setting allows). Returns how many it started.
int startPlayWarmers(const WarmUpTarget& target, int helpers = -1, const char* helper = nullptr);

// Ends the helpers that still run and reaps them; forgets any plan.
void stopCacheWarmers();

// Waits for every helper to finish on its own: 0 when all finished well,
// 1 when one failed or was ended, -1 when none ran.
int waitForCacheWarmers();

// Asked between the warm-up's draws and every few milliseconds while the
// show waits for its helpers: true when the program is to end now (Esc, the
// window closed, a termination signal).
using StartupCancelled = bool (*)();
// What warmUpShowPasses throws when `cancelled` said so, after ending the
// helpers.
struct WarmUpCancelled {};

// startShow's warm-up, in place of warmUpFramePasses: with helpers started at
// Play, the show's share, the wait and then every pass; otherwise every pass.
// The wait for a helper ends a few seconds past the time its share should
// take; one still at work then is ended, and the show compiles its passes.
// `progress` as for warmUpFramePasses.
void warmUpShowPasses(WarmUpProgress progress = nullptr, void* user = nullptr, StartupCancelled cancelled = nullptr);

// Before anything loads the GL driver (at the dialog, at Play, in startShow):
// whether its shader cache is on and can be written (platform/shader_cache.h).
// One that cannot is switched off for the rest of the run, said in one log
// line; no helper starts then.
bool shaderCacheWritable();

// How many processors this process may run on (its affinity), at least 1.
int usableProcessors();

// The hot reload of a saved scene program (host/data_reload.h): one helper,
// at low priority, drawing `waves` for `target` (whose data is the directory
// the text was saved into), so that the show's first draw of the new program
// finds its machine code in the driver's cache. The process id, or -1 when
// no helper can be started (none there, the cache off, M3917_WARM_HELPERS=0). Not one of the
// start-up's helpers: the functions above neither wait for nor end it.
int startReloadWarmer(const WarmUpTarget& target, const std::vector<WarmUpShare>& waves, const char* helper = nullptr);
// True when that helper has ended (reaped now), or for -1; never waits.
bool reloadWarmerDone(int pid);
// Ends it if it still runs, and reaps it.
void endReloadWarmer(int pid);

// What the helper process runs, with its command line:
//   m3917-warm-cache [--size WxH] [--low-res] [--data PATH] [--background]
//                    [--queue] [--wave PASSES]...
// Each wave is one start of the show's graphics drawing the passes named
// (warm_up_plan.h's formatWave); with no wave, the whole warm-up in as many
// waves as one helper needs. --background lowers its priority. With --queue
// a wave draws only the passes it reads from standard input, one byte each
// (the pass's index in showWarmUpPasses), until the input ends. Exit status
// 0 when every wave ran, 2 for a bad command line.
int runCacheWarmUp(int argc, char** argv);
