// beat_accents.glsl: how strong each beat is, for the beat's light
// (beatFlash in the prelude) and anything else that wants the accents.
// Packed after the timeline in every scene program, as it needs the states'
// starts (STATE_STARTS) and the beat's length.

// Music seconds since the current state started (0 at the cut).
float secondsIntoState() {
    int n = int(clamp(curstate, 0.0, float(STATE_COUNT - 1)) + 0.5);
    return max(timenotick - STATE_STARTS[n], 0.0);
}

// 1.0 through the first beat of a new state (the song's accents fall on the
// cuts), fading out over the second half of that beat.
float stateAccent() {
    return 1.0 - smoothstep(BEAT_SECONDS * 0.5, BEAT_SECONDS, secondsIntoState());
}

// The beat's weight by where it falls: the phrase's first beat (every 16)
// full, a bar's first beat a little over half, the bar's third beat a
// third, the off-beats faint; the beat that comes with a cut is always
// full.
float beatAccent() {
    float n = mod(beatcount, 16.0);
    float weight = 0.15;
    if (mod(n, 2.0) < 0.5) weight = 0.3;
    if (mod(n, 4.0) < 0.5) weight = 0.55;
    if (n < 0.5) weight = 1.0;
    return max(weight, stateAccent());
}
