// ramps.h: the three small float helpers that shape fades and blends over time.
//
// linearRamp and cosineRamp map a time t onto 0..1 between two times a < b;
// clampValue keeps a value inside lo..hi. They are pure functions on single-
// precision floats: no state, no engine calls, no GL. The host uses the ramps
// for its fades and the effect uses linearRamp for the scene's program choice
// and clampValue in compositing. The units are whatever the caller's t, a and b
// share (milliseconds, seconds or a plain index).
//
// Both ramps answer 0 at t = a and below, and 1 from t = b on. A t that is NaN
// compares false everywhere and therefore answers 0.
#pragma once

// 0 when t <= a, 1 when t >= b, otherwise (t - a) / (b - a).
float linearRamp(float t, float a, float b);

// 0 when t <= a, 1 when t >= b, otherwise 1 - cos(linearRamp(t, a, b) * pi/2),
// flushed to 0 when that comes out below 0.001 so that the first moments of a
// fade are exactly dark instead of a barely visible residue.
float cosineRamp(float t, float a, float b);

// lo when v < lo (or v is NaN), hi when v > hi, otherwise v.
float clampValue(float v, float lo, float hi);
