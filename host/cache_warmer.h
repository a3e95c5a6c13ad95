// cache_warmer.h: fills the GL driver's shader cache while the setup dialog is
// open, so that a first start after Play costs about what a warm one does.
//
// The driver compiles a program's machine code at its first draw, for every
// set of textures and targets it is drawn with; on a machine without a GPU
// (llvmpipe) that takes seconds, and the driver keeps what it compiled in its
// on-disk cache. The warmer is a helper process, m3917-warm-cache beside the
// program, that runs the show's own start-up with the warm-up draws on a
// hidden window, twice (the second start reads the first one's entries back
// and stores what it derives from them, which is what a later start looks up).
//
// The host starts it just before the dialog and stops it as the dialog closes
// (Play or Quit): the show then never shares the processor with it, and what
// it finished stays cached. Nothing is started when the helper is not there
// or the driver's cache is switched off (MESA_SHADER_CACHE_DISABLE); either
// way the show starts as it always did. Main thread only.
#pragma once

// Starts the helper (once); no effect while one runs. `helper` names it
// where it is not beside the running program (the benchmarks).
void startCacheWarmer(const char* helper = nullptr);
// Ends the helper if it still runs and reaps it.
void stopCacheWarmer();
// Waits for the helper to finish on its own; its exit status, or -1 when none
// ran (the start-up benchmark stands for a dialog left open that long).
int waitForCacheWarmer();

// What the helper process runs: the show's start-up and warm-up on a hidden
// 1280 x 720 window, twice, then shutdown. Exit status 0 when both ran.
int runCacheWarmUp();
