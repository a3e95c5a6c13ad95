// warm_up_plan.h: how the start-up warm-up (warmUpFramePasses) is shared out
// between the helper processes that fill the GL driver's shader cache and the
// show itself, and how a share is written on a helper's command line.
//
// Why shares have the shape they do (Mesa's llvmpipe, measured on 22.3): the
// driver compiles a program's machine code at its first draw with each new
// kind of texture binding, and files it in its on-disk cache under a hash of
// the program's IR as the IR stands at that moment. Its first compile of a
// program rewrites that IR in place, so the second compile of the same program
// in one process is filed under a key that no later start looks up (a start
// that finds everything cached compiles nothing and keeps the IR as loaded).
// Whether the program was linked from source or loaded from the cache makes no
// difference to the keys. So a helper draws at most one pass of each program
// per start of the show's graphics (a "wave"): the next pass of that program
// goes to another helper or a later wave. The show itself takes waves under
// the same rule while its helpers work (so that its own processor never
// idles on the wait); after each that holds a pass of a program that has
// others, it makes its programs anew from their sources (some 20 ms, the
// driver keeps the linked programs), so that its next wave and the later
// lookups find what it and the helpers filed, as a fresh start does.
//
// A pass is one thing the driver compiles: a scene program, drawn in every
// state that uses it (the show's images are all of one kind, and a state
// without a detail image binds a blank one of that kind, so the driver sees
// one binding per program), or the compositing. The planning still holds a
// program with several passes to one per wave, for a binding that differs.
// Compile times are not predictable from the sources, so every pass counts
// alike. Pure; used by warmup/cache_warmer.cpp and the helper's main.
#pragma once

#include "demo/frame_passes.h"

#include <string>
#include <vector>

struct WarmUpPass {
    std::string program;     // the scene program's name; empty for the compositing
    WarmUpShare draws;       // the states (or the compositing) that use it
    std::int32_t firstState; // where the warm-up first draws it (the compositing: after every state)
};

// The show's passes in the order the warm-up first draws them.
std::vector<WarmUpPass> showWarmUpPasses();

struct WarmUpPlan {
    // Per helper, its waves in order; a helper with none is not started.
    std::vector<std::vector<WarmUpShare>> helpers;
    // Drawn by the show while its helpers work, its first wave and any
    // later ones: at most one pass of a program in each. After the wait the
    // show draws everything, finding every pass in the driver's cache.
    WarmUpShare showFirst{0, false};
    std::vector<WarmUpShare> showLater;
    // The show's waves hold a pass of a program with others: it makes its
    // programs anew after each (see above).
    bool showRemakes = false;
};

// `helpers` processes besides the show. With `showWorks` (at Play) the show
// takes a share as one more worker; without (while the dialog is
// open) the helpers take everything. Either way every pass is someone's, in
// as many waves as that needs, handed out to finish soonest, counting every
// pass and every extra wave's start alike.
WarmUpPlan planWarmUp(const std::vector<WarmUpPass>& passes, int helpers, bool showWorks);

// A wave on a helper's command line: its states in increasing order and "c"
// for the compositing, comma-separated ("0,3,9,c").
std::string formatWave(const WarmUpShare& wave);
// False for anything else (empty, unknown states, repeats, stray text).
bool parseWave(const std::string& text, WarmUpShare& wave);

// The M3917_WARM_HELPERS setting (null when unset): the most helpers one
// start runs at once, 0 for none. For a machine that does more than show the
// demo, such as a test run with many shows starting side by side, each of
// which would otherwise start a helper per processor. -1, no limit, for no
// setting; -2 for a value that is not a whole number from 0 up.
int helperLimitFromSetting(const char* text);
