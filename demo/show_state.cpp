// The show's frame-to-frame state: see show_state.h.
#include "demo/show_state.h"

#include "demo/cue_tables.h"

ShowState::ShowState()
{
    for (const demo::CueSpan& cue : demo::kIntroCues)
        introTrack.addPulse(cue.start, cue.end);
    for (const demo::CueSpan& cue : demo::kSceneCues)
        sceneTrack.addPulse(cue.start, cue.end);
}

void restartTimeline(ShowState& state)
{
    const bool holding = state.holding;
    const int reportKey = state.stateReportKey;
    // Assigned in place, so MainEffect's references to the tracks stay valid; heldInputs becomes
    // empty, so a held show reads its inputs anew on the next frame.
    state = ShowState{};
    state.holding = holding;
    state.stateReportKey = reportKey;
}
