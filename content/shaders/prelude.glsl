#version 120
// prelude.glsl: what every scene program starts with. The content build puts
// this text in front of each program of content/scene_programs.h when it
// packs data.pak, followed by the show's timeline (STATE_START_<n>,
// BEATS_PER_SECOND, PHRASE_SECONDS ..., written from demo/cue_tables.h), so a
// program's own file holds only its scene. In the packed text the prelude is
// source string 0, the timeline 1 and the program 2: a compile error at
// "2:57" is line 57 of the program's file.
//
// --- the uniforms ----------------------------------------------------------
// MainEffect sets all twelve before every draw (demo/frame_values.cpp,
// sceneUniforms and the two time uniforms). o is the state number (the scene
// cue track's index), P the music position in ms, L the spectrum meter's
// level times 0.75; the beat comes in at 14 s (INTRO_END_SECONDS).
uniform float scrw;          // width of the picture being drawn, pixels (half the screen's at low resolution; may be fractional)
uniform float scrh;          // its height, pixels
uniform float state;         // 0.2 in every fourth state (o mod 4 == 0), 1.0 in the others: a dimmer/brighter switch
uniform float curstate;      // o itself, 0 .. 48, a whole number: which shot of the program to draw
uniform float beat;          // beat phase after the intro: 1.0 on the beat, falling towards 0 until the next; 0 before 14 s
uniform float alkuanalyzeri; // L during the intro (before 14 s), 0 after: the intro's flashes
uniform float analyzer;      // L all the time: 0 in silence, about 1 to 3 on loud passages (no fixed top; clamp it)
uniform float beatcount;     // beats counted since the start, a whole number; 0 before 14 s
uniform float oksennus;      // 1.0 in the "woozy" states (o mod 4 == 3), else 0.0
uniform float time;          // a counter for variety, not a clock: beats and state number added in, so it jumps
uniform float timenotick;    // music seconds, P / 1000, smooth: 0 .. 137.5; animate with this one
uniform int e;               // always 0: multiplies keepUniformsActive() to zero (see below)
uniform sampler2D tex;       // the state's detail image on unit 0 (plasma, grid or cells; black where none)

// --- keeping every uniform active -------------------------------------------
// The effect looks each of the twelve up by name every frame; one the compiler
// dropped (a program that does not read it) would log "can't find uniform"
// on every frame. finish() adds this to its result: e is always 0 and the
// rest are finite, so it adds exactly 0.0, but the compiler cannot know that
// and keeps them all. Programs need nothing else for this.
float keepUniformsActive() {
    return float(e) * (scrw + scrh + state + curstate + beat + alkuanalyzeri + analyzer + beatcount + oksennus +
                       time + timenotick);
}

// A zero the compiler cannot see through (e is always 0), for the few places
// where a constant factor must stay apart from the arithmetic around it: the
// compiler may fold "col *= 0.55" into the constants of a tone curve that
// follows, which rounds differently and changes the picture, while
// "col *= 0.55 + unfoldedZero()" is multiplied as written.
float unfoldedZero() { return 0.001 * float(e); }

// --- hashes -------------------------------------------------------------------
// By sine: short, good enough where a few values per pixel are drawn.
float hash1(float n) { return fract(sin(n) * 43758.5453123); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453123); }

// By arithmetic only (no sine): for hashes evaluated at every march step, and
// exact on any driver.
float fastHash1(float n) {
    n = fract(n * 0.1031);
    n *= n + 33.33;
    n *= n + n;
    return fract(n);
}
float fastHash2(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

// Rotation by a radians: rot(a) * v turns v counter-clockwise.
mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// --- the picture and the music ----------------------------------------------
// The pixel at `frag` (window pixels, e.g. gl_FragCoord.xy) on the picture:
// y from -1 at the bottom to 1 at the top, x the same scale, 0 in the middle.
vec2 screenUv(vec2 frag) {
    vec2 uv = (frag / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;
    return uv;
}

// The loudness for the picture: half the level, 0 .. 1.5.
float musicLevel() { return clamp(analyzer * 0.5, 0.0, 1.5); }

// The light of the beat: a swell that comes in over the first tenth of the
// beat (about three frames at 60 fps) and dies away as the beat phase
// squared, topping out near BEAT_LIGHT times the beat's accent. BEAT_LIGHT
// is kept this small on purpose: the programs add it to the lamps that light
// the whole scene, and at full strength it brightened the whole picture on
// every beat by more than a tenth in relative luminance, which made every
// beat of the show a flash. At this strength the picture still breathes
// with the beat but stays under that.
#define BEAT_LIGHT 0.4
// How strong this beat is, 0 .. 1: full on the beat a new state (the song's
// accent) starts on and on the first beat of a phrase, less on a bar's
// first beat, little on the rest, so the light follows the music instead of
// pulsing the same on every beat. Defined after the timeline, which it needs
// (beat_accents.glsl).
float beatAccent();
float beatFlash() {
    float gone = 1.0 - beat;
    return BEAT_LIGHT * beatAccent() * smoothstep(0.0, 0.1, gone) * beat * beat;
}

// --- marching ---------------------------------------------------------------
// The normal at p of the distance function DIST (the name of a
// float DIST(vec3)), from four samples at the corners h.xyy, h.yyx, h.yxy and
// h.xxx; with h = vec2(e, -e) they make a tetrahedron of size e. A macro, as
// GLSL passes no functions; each program wraps it in its normalAt.
#define tetrahedronNormal(DIST, p, h) normalize((h).xyy * DIST((p) + (h).xyy) + (h).yyx * DIST((p) + (h).yyx) + (h).yxy * DIST((p) + (h).yxy) + (h).xxx * DIST((p) + (h).xxx))

// One step of a soft shadow ray: h the distance at t along the ray, previous
// the distance at the step before. The ray's nearest approach to the surface
// between the two samples (from the two distance spheres), rather than the
// sample alone, so the penumbra does not step with where the samples fall;
// as `sharpness` times that approach over the distance travelled (at least
// minT). The caller keeps the least over the ray.
float penumbra(float h, float previous, float t, float sharpness, float minT) {
    float y = h * h / (2.0 * previous);
    float d = sqrt(max(h * h - y * y, 0.0));
    return sharpness * d / max(t - y, minT);
}

// A shadow or occlusion amount, clamped to 0 .. 1 and eased at both ends.
float softEdge(float x) {
    x = clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// --- the beat -------------------------------------------------------------
// A kick after each beat for the camera: rises from 0 within a tenth of a
// beat and dies away, so the camera jolts on the beat without jumping
// (f: the part of the beat gone, 0 to 1).
float kickEnvelope(float f) {
    float x = f / 0.1;
    return x * exp(1.0 - x);
}

// On a continuous beat count: a count that rises quickly just after each
// beat and settles before the next, so what moves by it surges on the beat
// and never jumps.
float beatSurge(float beats) {
    float ph = fract(beats);
    return floor(beats) + 1.0 - (1.0 - ph) * (1.0 - ph) * (1.0 - ph);
}

// The same kick from a continuous beat count: a quick rise just after each
// beat to about 0.14 (a tenth of a beat in), then a fall.
float beatKick(float beats) {
    float ph = fract(beats);
    return ph * exp(-ph * 10.0) * 3.7;
}

// 1.0 through the first beat of every bar of four, 0.0 through the others.
float downbeatOf(float beats) { return 1.0 - step(0.5, mod(floor(beats), 4.0)); }

// --- colour ---------------------------------------------------------------
// Filmic curve: a fitted ACES shape (a soft toe) up to FILMIC_KNEE of white,
// then a hyperbolic shoulder with the same slope at the knee that only
// approaches white. The fit alone reaches white at 7.2 and clips above it,
// so a lamp, a glowing core or a lit wall came out as a flat disc of 255;
// with the shoulder a level of 254 needs about 15 and every brighter light
// still grades towards white. Output 0 .. 1.
#define FILMIC_KNEE 0.8
#define FILMIC_KNEE_INPUT 0.98235325 // where the fit reaches the knee
#define FILMIC_KNEE_SLOPE 0.21863468 // and its slope there
vec3 filmic(vec3 x) {
    x = max(x, 0.0);
    vec3 fit = clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
    vec3 shoulder = 1.0 - (1.0 - FILMIC_KNEE) /
                              (1.0 + (x - FILMIC_KNEE_INPUT) * (FILMIC_KNEE_SLOPE / (1.0 - FILMIC_KNEE)));
    return mix(fit, shoulder, step(FILMIC_KNEE_INPUT, x));
}

// Display colour: the filmic curve, then the screen's gamma.
vec3 display(vec3 x) { return pow(filmic(x), vec3(0.4545)); }

// --- what the compositor gets ---------------------------------------------
// The compositor lays the scene over the state's background image by alpha:
// rgb is the finished display colour (tone-mapped, 0 .. 1), a how much of
// the pixel the scene covers (1 on a surface, 0 where the background shows,
// between for fog, glow and edges). Every program ends with
// gl_FragColor = finish(...).
//
// The colour gets a triangular dither of two 8-bit levels first: the target
// holds 8 bits a channel, and a smooth gradient rounded to them shows as
// bands of flat steps; with the dither it reads as the gradient it is (one
// level left flat areas that sit near a whole level in runs of equal rows;
// two break them up and stay far under the film grain). The
// noise is the sum of two hashes of the pixel's position and the music
// time (a triangular distribution over -2 .. +2 levels, mean 0), so it is
// the same for the same frame on every run and moves from frame to frame
// like fine grain instead of standing as a pattern. It fades out within a
// level of black and of white, so that black stays black and white white.
//
// After the scene the compositor darkens the frame's edges twice, by the
// flare's alpha and by the foreground's lens fall-off, each blend rounding
// to 8 bits again: in a loud corner about a sixth of the scene's levels is
// left, and a dither of one scene level would be rounded away there. So the
// dither is as many scene levels as make two levels of the finished frame:
// the inverse of what those two images leave of the scene at this pixel
// (their shapes as content/images/painters.cpp paints them, the flare's
// strength as the compositor sets it), at most eight.
float compositorKeeps(vec2 frag) {
    vec2 c = frag / vec2(scrw, scrh) * 2.0 - 1.0;
    float corner = pow(pow(abs(c.x), 4.0) + pow(abs(c.y), 4.0), 0.25);
    float flare = 0.92 * pow(smoothstep(0.3, 1.45, 0.7 * length(c) + 0.3 * corner), 1.2);
    float flareAlpha = state < 0.5 ? 0.15 : clamp(analyzer * 0.35, 0.0, 0.75);
    float lens = 1.0 - 0.5 * pow(smoothstep(0.7, 1.5, length(c * vec2(0.92, 1.0))), 1.3);
    return lens * (1.0 - flare * flareAlpha);
}

vec3 outputDither(vec3 colour, vec2 frag) {
    vec2 seed = frag + fract(timenotick * vec2(0.6180339, 0.4142136)) * 512.0;
    float n = fastHash2(seed) + fastHash2(seed + vec2(113.7, 71.3)) - 1.0;
    float levels = min(2.0 / max(compositorKeeps(frag), 0.125), 8.0);
    vec3 room = clamp(min(colour, 1.0 - colour) * 255.0, 0.0, levels);
    return colour + room * (n / 255.0);
}

vec4 finish(vec3 colour, float a) {
    return vec4(outputDither(colour, gl_FragCoord.xy), a) + keepUniformsActive();
}

// The same for a surface (linear colour, covering `a` of the pixel) with haze
// in front of it: where the surface leaves the background showing, the haze
// is laid over it as light. Both are tone-mapped before they are combined,
// so a faint haze over the background stays faint.
vec4 finish(vec3 surface, float a, vec3 haze) {
    vec3 s = display(surface + haze);
    vec3 h = display(haze);
    float cover = a + max(h.r, max(h.g, h.b)) * (1.0 - a);
    return finish((s * a + h * (1.0 - a)) / max(cover, 1e-4), cover);
}
