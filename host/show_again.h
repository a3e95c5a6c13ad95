// show_again.h: the show started over in the same window, for `m3917 --loop`.
//
// host/main.cpp calls playShowAgain when a looping show has reached its end:
// the picture cuts to black and the show begins again from its first frame,
// with the song started afresh and every timing source (the beat clock, the
// level meter, the cue tracks) as at the first start, so each pass of the
// loop draws what the first did. Nothing is made anew that the first start
// made (window, textures, programs, targets), so the loop holds its memory.
// Main thread, with the engine's GL context current.
#pragma once

struct LoopState;

// After a frame that ended the show at its end (state.ending Finished): one
// black frame shown, the timing and the song restarted, and `state` ready for
// the next pass (not quitting, no fade, no seek).
void playShowAgain(LoopState& state);
