// Halls of light: the camera flies through ribbed halls whose ribs and
// runways carry strips of neon; a lamp travels ahead, casting soft shadows
// and lighting the haze; a wet floor mirrors it all. Shown in the intro (out
// of black, flashing on the accents), through the verse and in the finale.
// Every state is its own shot: the hall's section (rounded vault, pipe,
// octagon, open colonnade, spiral), where the camera sits in it and where it
// looks, the lens, the roll and the light are picked per state below. The
// camera moves with the music: a surge at the state's start (the drop), a
// lurch forward and a zoom punch on every downbeat, and a new angle on every
// phrase of sixteen beats, eased over two beats so nothing jumps.
// Alpha: 1 on the hall, falling to 0 far away and through open windows, so
// the background shows there; the strips' glow carries its own alpha.
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float sdRoundRect(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// --- the intro's shots ------------------------------------------------------
// The intro's accents, in order: how many have passed at music time t, and
// the time of the last one (0 before the first).
float introCuesPassed(float t, out float last) {
    float cues[20];
    cues[0] = INTRO_CUE_0; cues[1] = INTRO_CUE_1; cues[2] = INTRO_CUE_2; cues[3] = INTRO_CUE_3;
    cues[4] = INTRO_CUE_4; cues[5] = INTRO_CUE_5; cues[6] = INTRO_CUE_6; cues[7] = INTRO_CUE_7;
    cues[8] = INTRO_CUE_8; cues[9] = INTRO_CUE_9; cues[10] = INTRO_CUE_10; cues[11] = INTRO_CUE_11;
    cues[12] = INTRO_CUE_12; cues[13] = INTRO_CUE_13; cues[14] = INTRO_CUE_14; cues[15] = INTRO_CUE_15;
    cues[16] = INTRO_CUE_16; cues[17] = INTRO_CUE_17; cues[18] = INTRO_CUE_18; cues[19] = INTRO_CUE_19;
    float n = 0.0;
    last = 0.0;
    for (int i = 0; i < 20; i++) {
        if (cues[i] <= t) {
            n += 1.0;
            last = cues[i];
        }
    }
    return n;
}

// --- the state's look, set once in main() --------------------------------
float section = 0.0;      // 0 rounded vault, 1 regular polygon
float sides = 8.0;
vec2 hallSize = vec2(1.8, 1.4);
float hallRound = 0.9;
float ribSpacing = 2.2;
float ribDepth = 0.3;
float ribWidth = 0.2;
float windowOpen = 0.0;   // height of the windows cut between the ribs
float ringStrips = 1.0;   // strips along the ribs
float runwayStrips = 0.0; // dashed strips running along the floor's edges
float twist = 0.0;        // the section turns along the hall: a spiral
float pathAmp = 1.0;      // how much the hall bends
float warp = 0.0;         // the woozy sway of the "oksennus" states

float stripDist = 10.0;   // distance to the nearest strip, from the last map()
float stripSmear = 0.0;   // half the way the strips travel past the camera in half a frame
bool withStrips = true;   // off for shadow rays: the thin strips cast none worth the cost

vec2 tunnelPath(float z) {
    return pathAmp * vec2(sin(z * 0.11) * 1.8 + sin(z * 0.037) * 1.4, cos(z * 0.08) * 0.7);
}

vec3 local(vec3 p) {
    vec3 q = p;
    q.xy -= tunnelPath(p.z);
    q.xy += warp * vec2(sin(p.z * 0.9 + timenotick * 1.5), cos(p.z * 0.7 + timenotick * 1.2)) * 0.3;
    q.xy = rot(q.z * twist) * q.xy;
    return q;
}

// Signed distance to the hall's inner surface, negative inside the hall.
float sectionDist(vec2 p) {
    if (section < 0.5) return sdRoundRect(p, hallSize, hallRound);
    float sector = 6.2831853 / sides;
    float a = atan(p.x, p.y);
    a = mod(a + sector * 0.5, sector) - sector * 0.5;
    return length(p) * cos(a) - hallSize.y;
}

float floorHeight() { return -hallSize.y * 0.78; }

// x: distance, y: material (0 wall, 1 rib, 2 floor, 3 strip)
vec2 map(vec3 p) {
    vec3 q = local(p);
    float cz = mod(q.z + ribSpacing * 0.5, ribSpacing) - ribSpacing * 0.5;
    float w = sectionDist(q.xy);
    float shell = max(-w, w - 0.35);
    if (windowOpen > 0.01) {
        float win = sdRoundRect(vec2(q.y - 0.1, cz), vec2(windowOpen, ribSpacing * 0.5 - ribWidth - 0.08), 0.1);
        shell = max(shell, -win);
    }
    float rib = max(max(-(w + ribDepth), abs(cz) - ribWidth), w - 0.35);
    float fy = floorHeight();
    float floorD = max(q.y - fy, abs(q.x) - hallSize.x - 0.6);
    floorD = max(floorD, -(q.y - fy) - 0.3);

    // The strips are drawn smeared along the hall by the way they move past
    // the camera during the frame's exposure (stripSmear): at the finale's
    // speed a ring passed its own width from one frame to the next and
    // strobed instead of streaming by.
    float strip = 10.0;
    if (ringStrips > 0.5 && withStrips)
        strip = length(vec2(w + ribDepth + 0.015, max(abs(cz) - stripSmear, 0.0))) - 0.045;
    if (runwayStrips > 0.5 && withStrips) {
        float dash = abs(mod(q.z, 1.1) - 0.55) - 0.3 - stripSmear;
        vec2 rq = vec2(abs(q.x) - hallSize.x * 0.62, q.y - fy - 0.03);
        strip = min(strip, max(length(rq) - 0.04, dash));
    }
    stripDist = strip;

    vec2 res = vec2(shell, 0.0);
    if (rib < res.x) res = vec2(rib, 1.0);
    if (floorD < res.x) res = vec2(floorD, 2.0);
    if (strip < res.x) res = vec2(strip, 3.0);
    return res;
}

float mapD(vec3 p) { return map(p).x; }

vec3 normalAt(vec3 p, float t) {
    // The offset grows with distance, so far ribs do not sparkle.
    vec2 h = vec2(0.0015 + 0.0007 * t, 0.0) * vec2(1.0, -1.0);
    return tetrahedronNormal(mapD, p, h);
}

float softShadow(vec3 ro, vec3 rd, float maxT) {
    withStrips = false;
    float res = 1.0;
    float t = 0.06;
    float ph = 1e10;
    for (int i = 0; i < 28; i++) {
        float h = mapD(ro + rd * t);
        res = min(res, penumbra(h, ph, t, 4.0, 1e-3));
        ph = h;
        t += clamp(h * 0.6, 0.02, 0.4);
        if (res < 0.02 || t > maxT) break;
    }
    withStrips = true;
    return softEdge(res);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.06 + 0.12 * float(i);
        occ += w * (h - mapD(p + n * h));
        w *= 0.65;
    }
    return clamp(1.0 - 1.5 * occ, 0.0, 1.0);
}

// Light scattered towards the eye by the haze along a ray of length tMax from
// ro, from a point lamp at lp: the closed form of the in-scattering integral
// for a 1/d^2 falloff.
float lampHaze(vec3 ro, vec3 rd, float tMax, vec3 lp) {
    vec3 v = ro - lp;
    float b = dot(rd, v);
    float c = dot(v, v);
    float h = sqrt(max(c - b * b, 1e-4));
    return (atan((tMax + b) / h) - atan(b / h)) / h;
}

// The lurch forward on each downbeat at music time T: the bar count with
// every bar's step eased in, counted from where the beat comes in, so it
// only grows and never jumps.
float lurchAt(float T) {
    const float atDrop = INTRO_END_SECONDS * BARS_PER_SECOND;
    float l = max(T, INTRO_END_SECONDS) * BARS_PER_SECOND;
    l = floor(l) + (1.0 - exp(-6.0 * fract(l))) / (1.0 - exp(-6.0));
    return l - (floor(atDrop) + (1.0 - exp(-6.0 * fract(atDrop))) / (1.0 - exp(-6.0)));
}

// How far along the hall the camera has come at music time T: the cruise,
// a surge at the drop that settles, and the downbeats' lurches.
float travelAt(float T, float stateStart, float dropAt, float cruise, float speed, float dropPunch) {
    float ts = max(T - stateStart, 0.0);
    float td = max(T - dropAt, 0.0);
    return ts * cruise + td * (speed - cruise) + 3.0 * dropPunch * (1.0 - exp(-1.6 * td)) + 0.5 * lurchAt(T);
}

void main() {
    vec2 uv = screenUv(gl_FragCoord.xy);

    float s = curstate;
    int si = int(s + 0.5);
    float T = timenotick;

    // Camera and light per state. Defaults: the classic vault.
    vec2 camOff = vec2(0.0);     // where the camera sits in the section
    float yaw = 0.0;             // look left/right of the hall's axis
    float pitch = 0.0;
    float focal = 1.6;           // lens: larger is longer
    float rollBase = 0.0;
    float rollSpeed = 0.0;
    float speed = 3.0;
    float stateStart = 0.0;      // music seconds of the state's start
    float lampHeight = 0.5;
    float lampAhead = 4.5;       // negative: behind the camera, a backlight
    vec3 accent = vec3(1.0, 0.55, 0.25);
    float haze = 0.6;
    float phraseSwing = 0.25;    // how far each phrase turns the view
    float shotJump = 0.0;        // the intro's cuts: how far along the hall the shot is
    float cueJolt = 0.0;         // the intro's accents: a punch of the lens, eased out
    float seed = s;              // the state whose place in the hall and sway the shot takes
    float dropPunch = 1.0;       // how hard the state's start surges forward and widens the lens
    float redHit = 0.0;          // the flash-frame: the neon burns red for its few frames

    if (si == 0) {               // the intro drifts in slowly; the drop comes with the beat
        stateStart = 0.0;        // counted from the show's start, not from cue 0
        speed = 2.6;
        accent = vec3(0.35, 0.6, 1.0);
        phraseSwing = 0.18;
        // A new shot on every third accent of the intro, then the drop's
        // own; each accent in between punches the lens in. Seven framings
        // of the same hall, so the cuts read as cuts of one place. After
        // the drop the phrases turn the view, as in every state.
        float lastCue = 0.0;
        float cues = introCuesPassed(T, lastCue);
        float shot = floor(max(cues - 1.0, 0.0) / 3.0); // accents 3, 6 ... 18 cut
        if (T >= INTRO_END_SECONDS) shot = 7.0;
        cueJolt = lastCue > 0.0 && T < INTRO_END_SECONDS ? kickEnvelope(clamp((T - lastCue) * 1.5, 0.0, 1.0)) : 0.0;
        // The drop keeps the hall where the intro's first shot found it.
        shotJump = abs(shot - 7.0) < 0.5 ? 0.0 : shot * 23.0;
        if (shot < 0.5) {            // out of black: centred, a long lens, the title over it
            focal = 2.2;
        } else if (shot < 1.5) {     // low on the floor, looking along it
            camOff = vec2(-0.8, -0.75); yaw = 0.3; pitch = 0.1; focal = 1.3;
        } else if (shot < 2.5) {     // looking back, the lamp behind the camera lighting the way
            yaw = 3.14159; lampAhead = -3.0; camOff = vec2(0.4, -0.2); focal = 1.5; haze = 0.9;
        } else if (shot < 3.5) {     // high, looking down onto the wet floor
            camOff = vec2(0.5, 0.85); pitch = -0.42; focal = 1.25;
        } else if (shot < 4.5) {     // rolled, a wide lens
            camOff = vec2(0.6, 0.0); rollBase = 0.5; focal = 1.0;
        } else if (shot < 5.5) {     // across the hall from near its side wall
            // Turned only so far that the wall beside the camera runs off
            // at an angle, its ribs and strips raking across the frame's
            // side, with the lamp lighting it from ahead: turned further,
            // that wall filled half the frame as a flat dark blue.
            camOff = vec2(0.55, 0.15); yaw = -0.22; focal = 1.2; lampAhead = 3.5; lampHeight = 0.2;
        } else if (shot < 6.5) {     // the approach to the drop: centred again, closing in
            focal = 1.8; camOff = vec2(0.0, -0.2);
        }                            // 7, the drop: the classic vault, the default look
    } else if (si == 1) {        // the pipe, close to its wall, rolled
        section = 1.0; sides = 24.0; hallSize = vec2(1.6); ribSpacing = 1.3; ribDepth = 0.18; ribWidth = 0.1;
        camOff = vec2(0.75, -0.55); yaw = -0.25; rollBase = 0.9; focal = 1.2; speed = 6.0;
        stateStart = STATE_START_1; accent = vec3(1.0, 0.3, 0.6);
    } else if (si == 2) {        // the flash-frame: four frames cut into the pipe shot
        // The same pipe from the same place (state 1 comes back after it),
        // struck by the accent: the neon burns red and the lens punches in,
        // so the frames read as a hit on the shot, not as another picture
        // glimpsed by mistake. No brighter than the shot around it.
        section = 1.0; sides = 24.0; hallSize = vec2(1.6); ribSpacing = 1.3; ribDepth = 0.18; ribWidth = 0.1;
        camOff = vec2(0.75, -0.55); yaw = -0.25; rollBase = 0.9; focal = 1.45; speed = 6.0;
        stateStart = STATE_START_1; accent = vec3(1.0, 0.12, 0.08); seed = 1.0; redHit = 1.0;
    } else if (si == 3) {        // the colonnade: open sides, low camera, runway lights
        hallSize = vec2(2.6, 1.8); hallRound = 0.25; ribSpacing = 2.6; ribDepth = 0.4; ribWidth = 0.25;
        windowOpen = 1.35; runwayStrips = 1.0;
        camOff = vec2(-0.9, -0.7); yaw = 0.3; pitch = 0.08; focal = 1.35; speed = 2.4;
        stateStart = STATE_START_3; accent = vec3(1.0, 0.7, 0.3); lampHeight = 1.0; phraseSwing = 0.45;
    } else if (si == 4) {        // a tall narrow slot, long lens
        hallSize = vec2(0.9, 2.2); hallRound = 0.15; ribSpacing = 1.5; ribWidth = 0.12;
        runwayStrips = 1.0; focal = 2.6; speed = 5.0; camOff = vec2(0.0, -0.6); pitch = 0.12;
        stateStart = STATE_START_4; accent = vec3(0.3, 1.0, 0.8);
    } else if (si == 6) {        // the spiral, turning round the camera
        section = 1.0; sides = 6.0; hallSize = vec2(1.7); twist = 0.22; ribSpacing = 1.6;
        runwayStrips = 1.0; camOff = vec2(0.0, 0.2); rollSpeed = 0.5; focal = 1.3; speed = 4.0;
        stateStart = STATE_START_6; accent = vec3(0.2, 1.0, 0.7);
    } else if (si == 9) {        // looking back the way we came, backlit
        hallSize = vec2(2.0, 1.5); hallRound = 1.1; ribSpacing = 1.9;
        yaw = 3.14159; lampAhead = -3.5; camOff = vec2(0.4, -0.3); focal = 1.5; speed = 3.5;
        stateStart = STATE_START_9; accent = vec3(1.0, 0.85, 0.5); haze = 1.3;
    } else if (si == 12) {       // wide square hall seen across, from the side
        hallSize = vec2(3.2, 1.6); hallRound = 0.1; ribSpacing = 3.0; ribDepth = 0.5; ribWidth = 0.35;
        windowOpen = 0.9; camOff = vec2(1.3, 0.3); yaw = -0.55; focal = 1.2; speed = 2.0;
        stateStart = STATE_START_12; accent = vec3(0.4, 0.9, 1.0);
    } else if (si == 15) {       // the pipe again, centred, rushing, a tight long lens
        section = 1.0; sides = 32.0; hallSize = vec2(1.4); ribSpacing = 0.9; ribDepth = 0.12; ribWidth = 0.06;
        ringStrips = 0.0; runwayStrips = 1.0; lampHeight = 0.2; haze = 1.2;
        focal = 2.3; speed = 9.0; rollSpeed = -0.6; pathAmp = 1.6;
        stateStart = STATE_START_15; accent = vec3(1.0, 0.5, 0.1);
    } else if (si == 18) {       // a triangular hall, camera on the floor looking up
        section = 1.0; sides = 3.0; hallSize = vec2(1.8); ribSpacing = 2.0; runwayStrips = 1.0;
        camOff = vec2(-0.3, -0.9); pitch = 0.45; yaw = 0.2; focal = 1.1;
        stateStart = STATE_START_18; accent = vec3(0.5, 1.0, 0.4);
    } else if (si == 23) {       // open arches over the floor, high and sideways
        hallSize = vec2(2.4, 1.9); hallRound = 1.4; ribSpacing = 2.4; ribDepth = 0.4; windowOpen = 1.6;
        camOff = vec2(1.0, 1.0); yaw = -0.5; pitch = -0.3; focal = 1.4;
        stateStart = STATE_START_23; accent = vec3(1.0, 0.3, 0.2);
    } else if (si == 24) {       // square spiral the other way, rolled hard
        // Shown for a sixth of a second between two other programs: a
        // gentle glide with no surge, a slow twist and wide ribs, so the
        // frame does not change wholesale from one frame to the next.
        section = 1.0; sides = 4.0; hallSize = vec2(1.5); twist = -0.12; ribSpacing = 2.2; ribDepth = 0.5;
        camOff = vec2(0.2, 0.15); rollBase = -0.6; focal = 1.9; speed = 1.5; runwayStrips = 1.0;
        stateStart = STATE_START_24; accent = vec3(0.2, 0.6, 1.0); dropPunch = 0.0;
    } else if (si == 30) {       // the slot from its top, tilted down to the runway
        hallSize = vec2(1.2, 2.4); hallRound = 0.4; runwayStrips = 1.0; ringStrips = 0.0; ribSpacing = 1.4;
        camOff = vec2(0.3, 1.4); pitch = -0.5; focal = 1.2; lampHeight = -1.2;
        stateStart = STATE_START_30; accent = vec3(1.0, 0.6, 0.9);
    } else if (si == 36) {       // a low flat vault, skimming the floor, strobe-white
        hallSize = vec2(2.8, 1.0); hallRound = 0.6; ribSpacing = 1.4; ribWidth = 0.12; runwayStrips = 1.0;
        camOff = vec2(0.0, -0.5); focal = 1.0; speed = 7.0; rollBase = 0.2;
        stateStart = STATE_START_36; accent = vec3(0.9, 0.95, 1.0);
    } else if (si == 38) {       // the finale: the great twelve-sided hall, fast, every light on
        section = 1.0; sides = 12.0; hallSize = vec2(2.8); ribSpacing = 2.2; ribDepth = 0.45; ribWidth = 0.25;
        runwayStrips = 1.0; windowOpen = 0.8; camOff = vec2(0.6, 0.0); focal = 1.3; speed = 6.5;
        rollSpeed = 0.15; pathAmp = 1.3; stateStart = STATE_START_38; accent = vec3(1.0, 0.75, 0.2);
        phraseSwing = 0.55;
    } else if (si == 39) {       // the pipe from the outside of a bend, wide lens
        section = 1.0; sides = 20.0; hallSize = vec2(2.0); ribSpacing = 1.6; ribDepth = 0.25;
        camOff = vec2(-0.6, 0.3); yaw = 0.3; focal = 0.9; pathAmp = 1.8;
        stateStart = STATE_START_39; accent = vec3(0.3, 1.0, 0.6);
    } else if (si == 45) {       // last look: the vault from below, lamps behind
        hallSize = vec2(2.0, 1.6); hallRound = 0.8; windowOpen = 1.0; runwayStrips = 1.0;
        camOff = vec2(0.0, -1.0); pitch = 0.35; lampAhead = -2.5; focal = 1.4; haze = 1.4;
        stateStart = STATE_START_45; accent = vec3(1.0, 0.8, 0.4);
    } else {
        // States this program is not shown in; any look will do.
        hallRound = mix(0.3, 1.1, hash1(s));
        stateStart = T;
    }
    warp = oksennus;

    // --- music ------------------------------------------------------------
    float tb = T * BEATS_PER_SECOND;          // beats
    float ts = max(T - stateStart, 0.0);      // seconds into the state
    // The drop: the state's start, except in the intro, where it is the
    // beat's coming in; before it the camera only drifts.
    float dropAt = si == 0 ? INTRO_END_SECONDS : stateStart;
    float cruise = si == 0 ? 0.9 : speed;
    float td = max(T - dropAt, 0.0);
    float bar = tb * 0.25;
    float barF = fract(bar);
    float beatOn = smoothstep(13.5, 14.2, T);
    float kick = beatOn * smoothstep(0.0, 0.04, barF) * exp(-5.0 * barF);
    float beatPulse = beatFlash();
    float level = musicLevel();
    float phrase = tb / 16.0;
    float ph = floor(phrase);
    // The intro's phrases turn the view over a quarter of the phrase, the
    // later states' over an eighth: swung as fast, the intro's bright
    // strips swept across the frame in flashes at each phrase.
    float ease = smoothstep(0.0, 1.0, clamp(fract(phrase) * (si == 0 ? 4.0 : 8.0), 0.0, 1.0));
    float swing = mix(hash1(ph - 1.0 + seed * 3.1), hash1(ph + seed * 3.1), ease) - 0.5;
    float swingY = mix(hash1(ph * 1.7 - 1.7 + seed), hash1(ph * 1.7 + seed), ease) - 0.5;

    // The intro comes out of black over its first bars and flashes on the
    // accents (the level jumps on each of them).
    float intro = 1.0 - step(0.5, beatcount);
    float emerge = mix(1.0, 0.25 + 0.75 * smoothstep(0.0, 9.0, T), intro);
    // The intro's flashes on the music's level. The level comes in only
    // until the beat does (alkuanalyzeri is 0 from INTRO_END_SECONDS), so
    // they fade out over the last half second before it: cut off there, the
    // whole picture fell by a third of its brightness in one frame.
    float flash = max(alkuanalyzeri - 0.3, 0.0) * 2.0 *
                  (1.0 - smoothstep(INTRO_END_SECONDS - 0.5, INTRO_END_SECONDS, T));
    if (si == 0) windowOpen = 1.1 * smoothstep(13.6, 16.0, T);

    // --- camera -------------------------------------------------------------
    // A surge at the state's start that settles into the cruise, and a lurch
    // forward on each downbeat.
    float travel = travelAt(T, stateStart, dropAt, cruise, speed, dropPunch);
    float z = hash1(seed * 1.37) * 300.0 + shotJump + travel;
    // The strips' smear: half the way the cruise covers in half a frame (a
    // half-open shutter), each strip's light spread over its longer streak,
    // so a streak carries no more light than the strip did. The lurches and
    // the drop's surge are left out: followed, they made the strips' light
    // pulse with every bar. (A longer smear that kept more of the light
    // flashed more in the intro after the drop.)
    float cruiseNow = max(T - stateStart, 0.0) * cruise + td * (speed - cruise);
    float cruiseBefore = max(T - 1.0 / 60.0 - stateStart, 0.0) * cruise + max(T - 1.0 / 60.0 - dropAt, 0.0) * (speed - cruise);
    stripSmear = 0.25 * abs(cruiseNow - cruiseBefore);
    vec3 ro = vec3(tunnelPath(z), z);
    vec3 ta = vec3(tunnelPath(z + 3.0), z + 3.0);
    // Each phrase also moves the camera to another spot in the section.
    vec2 phraseOff = vec2(swing, 0.6 * swingY) * phraseSwing * min(hallSize.x, hallSize.y) * 0.5;
    ro.xy += camOff + phraseOff + vec2(0.12 * sin(T * 0.5), 0.08 * sin(T * 0.37));
    ta.xy += camOff * 0.6;
    vec3 fw = normalize(ta - ro);
    fw.xz = rot(yaw - 1.4 * phraseSwing * swing) * fw.xz;
    fw.yz = rot(-pitch - 0.7 * phraseSwing * swingY) * fw.yz;
    fw = normalize(fw);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    float roll = rollBase + rollSpeed * ts + 0.06 * sin(T * 0.4 + seed) + 0.04 * kick * sin(seed * 5.0)
               + 0.03 * cueJolt;
    uv = rot(roll) * uv;
    // The zoom punches in on the downbeat and widens at the drop.
    float lens = focal * (1.0 + 0.12 * kick + 0.08 * cueJolt) * (1.0 - 0.25 * dropPunch * exp(-3.0 * td));
    vec3 rd = normalize(uv.x * rt + uv.y * up + lens * fw);

    // --- march --------------------------------------------------------------
    // The strips' glow is gathered along the ray, weighted by step length;
    // running out of steps counts as a hit at the last point.
    // The ray's nearest pass by a strip, in pixels at that distance, is how
    // much of the pixel a strip it missed still covers: the neon's edge is
    // blended by it instead of stepping from wall to neon in one pixel.
    float glow = 0.0;
    float t = 0.05;
    float mat = -1.0;
    const float tMax = 32.0;
    float pixelAngle = 2.0 / (scrh * lens);
    float stripNear = 1e3;
    for (int i = 0; i < 100; i++) {
        vec3 p = ro + rd * t;
        vec2 d = map(p);
        float sd = max(stripDist, 0.0);
        stripNear = min(stripNear, sd / (pixelAngle * t));
        float stepLen = d.x * 0.92;
        glow += min(stepLen, 0.4) / (1.0 + 300.0 * sd * sd) * exp(-0.05 * t);
        if (d.x < 0.0012 * t) {
            mat = d.y;
            break;
        }
        t += stepLen;
        if (t > tMax) break;
        if (i == 99) mat = d.y;
    }
    // Refine the hit onto the surface, so the lighting sees no terraces.
    if (mat >= 0.0) {
        for (int i = 0; i < 3; i++) t += mapD(ro + rd * t);
    }

    vec3 tint = gl_Color.rgb;
    vec3 stripColour = mix(tint, accent, 0.55);
    stripColour = stripColour / max(max(stripColour.r, stripColour.g), stripColour.b);
    stripColour = stripColour * stripColour * 1.6;
    // The flash-frame's red neon, at the strips' usual strength; short of the
    // saturated red the flash rules count as a red flash.
    stripColour = mix(stripColour, vec3(1.6, 0.36, 0.22), redHit);
    // "time" steps on every beat: a faint flicker of the neon in step.
    // The accents' flashes reach the strips at a little over half their
    // strength: the strips' blended edges light a wider area than a hard
    // edge did, and at the full gain the intro flashed more often than a
    // viewer should be asked to watch.
    // The intro's beat swells the neon and the lamp by half as much as
    // later on, for the same reason.
    float beatGain = si == 0 ? 0.5 : 1.0;
    float stripPower = ((0.9 + 1.4 * beatGain * beatPulse + 0.6 * level) * emerge + 0.55 * flash) * (0.9 + 0.1 * state)
                     * (1.0 + 0.05 * sin(time * 7.0)) * 0.09 / (0.09 + 2.0 * stripSmear);
    vec3 lampColour = mix(vec3(1.0, 0.92, 0.82), accent, 0.3) * (2.6 + 1.8 * beatGain * beatPulse + flash) * emerge;
    vec3 lampPos = vec3(tunnelPath(z + lampAhead), z + lampAhead) + vec3(0.3 * sin(T * 0.9), lampHeight, 0.0);
    vec3 fogColour = mix(tint, accent, 0.4) * 0.03 * emerge;

    vec3 col = vec3(0.0);
    float alpha = 0.0;
    float tEnd = tMax;
    if (mat >= 0.0) {
        tEnd = t;
        vec3 p = ro + rd * t;
        vec3 n = normalAt(p, t);
        vec3 q = local(p);
        vec3 toLamp = lampPos - p;
        float lampDist = length(toLamp);
        vec3 l = toLamp / lampDist;
        // Faces turned from the lamp need no shadow ray. The ray is traced
        // the whole way to the lamp, and the shadow fades out only gradually
        // with the lamp's distance: a ray cut off at a fixed length drew the
        // sphere it reached as a dark disc round the lamp on the ceiling and
        // an arc across the floor.
        float sh = dot(n, l) > 0.0 ? softShadow(p + n * 0.08, l, lampDist) : 0.0;
        sh = mix(sh, 1.0, smoothstep(4.0, 8.0, lampDist));
        float ao = ambientOcclusion(p, n);
        float fall = 1.0 / (1.0 + 0.12 * lampDist * lampDist);
        float dif = max(dot(n, l), 0.0) * sh * fall;
        vec3 hv = normalize(l - rd);
        float fres = pow(1.0 - max(dot(n, -rd), 0.0), 5.0);

        // Stone takes the detail image as relief in its brightness only, so
        // the colourful images never stain it.
        vec2 tuv = mat < 1.5 ? vec2(atan(q.x, q.y) * 0.5, q.z * 0.2) : q.xz * 0.25;
        float detail = dot(texture2D(tex, tuv).rgb, vec3(0.3, 0.5, 0.2));
        float cz = mod(q.z + ribSpacing * 0.5, ribSpacing) - ribSpacing * 0.5;
        float nearStrip = (ringStrips * exp(-abs(cz) * 2.2) + runwayStrips * exp(-abs(q.y - floorHeight()) * 1.5)) * ao;

        vec3 albedo = vec3(0.2, 0.185, 0.17) * (0.6 + 0.6 * detail);
        float gloss = 16.0;
        float specAmt = 0.25;
        if (mat > 0.5 && mat < 1.5) {       // ribs: dark polished metal
            albedo = vec3(0.1, 0.1, 0.12);
            gloss = 64.0;
            specAmt = 1.2;
        } else if (mat > 1.5 && mat < 2.5) { // the wet floor
            albedo = vec3(0.035, 0.035, 0.04) * (0.7 + 0.6 * detail);
            gloss = 90.0;
            specAmt = 1.5;
        }
        // A pixel far off spans more of a rib's curve than its highlight
        // is wide: there the highlight is widened (and dimmed, keeping its
        // light) to what the pixel sees, so the ribs' sharp glints do not
        // sparkle from frame to frame. Measured without the lens's zoom, so
        // a punch of the lens does not change the highlights.
        // Only the ribs' polish: the stone and the wet floor keep theirs.
        if (mat > 0.5 && mat < 1.5) gloss = max(gloss / (1.0 + gloss * 18.0 / scrh * t), 8.0);
        float spec = pow(max(dot(n, hv), 0.0), gloss) * sh * fall * (gloss + 8.0) * 0.04;
        col = albedo * (lampColour * dif + stripColour * stripPower * nearStrip * 0.45 + fogColour * 2.0 * ao);
        col += lampColour * spec * specAmt;
        col += stripColour * stripPower * fres * nearStrip * 0.25;

        if (mat > 1.5 && mat < 2.5) {
            // The floor mirrors the hall: a short march of the reflected ray,
            // lit only by the strips and the lamp it sees.
            vec3 rr = reflect(rd, n);
            float rt2 = 0.05;
            float rglow = 0.0;
            float rmat = -1.0;
            // Running out of steps counts as a hit, as in the main march, so
            // neighbouring reflections never split into hit and miss.
            for (int i = 0; i < 24; i++) {
                vec2 d = map(p + n * 0.02 + rr * rt2);
                float sd = max(stripDist, 0.0);
                rglow += min(d.x, 0.3) / (1.0 + 60.0 * sd * sd);
                if (d.x < 0.004 * rt2 || i == 23) { rmat = d.y; break; }
                rt2 += d.x * 1.0;
                if (rt2 > 20.0) break;
            }
            vec3 rc = stripColour * stripPower * rglow * 0.03;
            if (rmat > 2.5) rc += stripColour * stripPower * 0.35;
            else if (rmat >= 0.0) rc += vec3(0.04) * lampColour / (1.0 + 0.12 * dot(p - lampPos, p - lampPos));
            rc += lampColour * 0.012 * lampHaze(p, rr, rt2, lampPos) * haze;
            col += rc * (0.25 + 0.75 * fres) * exp(-0.06 * rt2) * (0.6 + 0.4 * detail);
        }
        // Neon: saturated, its core burning out towards white on the beat.
        // Its edge is blended over about three pixels, half on the tube and
        // half beside it: a ray that hits the tube at an angle sin(a) from
        // face on passes its axis at radius * sin(a), so the tube's edge
        // lies radius * (1 - sin(a)) further on, which in pixels at the hit
        // fades the tube out towards the wall; a ray that missed it takes a
        // share of its light by how near it passed. A hard one-pixel edge
        // stepped along the tubes and crawled as they moved.
        vec3 neon = stripColour * stripPower * 1.3;
        if (mat > 2.5) {
            float facing = max(dot(n, -rd), 0.0);
            float core = facing * facing * facing;
            float inside = 0.045 * (1.0 - sqrt(max(1.0 - facing * facing, 0.0))) / (pixelAngle * t);
            // Along the hall the smeared strip is a streak whose light
            // ramps in and out over the strip's own length, as a moving
            // strip's light does in one exposure, instead of ending sharply.
            float w = sectionDist(q.xy);
            float ringD = length(vec2(w + ribDepth + 0.015, max(abs(cz) - stripSmear, 0.0))) - 0.045;
            float ringFade = clamp((0.045 + stripSmear - abs(cz)) / (2.0 * min(0.045, stripSmear) + 1e-3), 0.0, 1.0);
            float dashFade = clamp((0.3 + stripSmear - abs(mod(q.z, 1.1) - 0.55)) / (2.0 * stripSmear + 1e-3), 0.0, 1.0);
            float streak = ringStrips > 0.5 && ringD < 0.01 ? ringFade : dashFade;
            inside *= streak;
            col = mix(col * 0.6, neon + vec3(3.2) * core * core * stripPower, 0.5 + 0.5 * clamp(inside / 1.5, 0.0, 1.0));
        } else {
            col = mix(col, neon, 0.5 * clamp(1.0 - stripNear / 1.5, 0.0, 1.0));
        }

        float fog = 1.0 - exp(-0.0035 * t * t);
        col = mix(col, fogColour, fog);
        alpha = 1.0 - smoothstep(0.55, 0.97, fog);
    }
    // Glow of the strips and the lamp's light in the haze, over everything.
    vec3 add = stripColour * stripPower * glow * 0.025;
    add += lampColour * 0.012 * haze * lampHaze(ro, rd, tEnd, lampPos);
    // The lamp itself, a hot point where nothing hides it, with a bloom
    // round it. The bloom is light scattered near the lamp, so a surface
    // only a little nearer than the lamp fades it gradually: cut off where
    // the ceiling came nearer than the lamp, it drew a dark half-disc there.
    vec3 toL = lampPos - ro;
    float along = dot(toL, rd);
    if (along > 0.0) {
        float miss = length(toL - rd * along) / along * lens;
        float core = along < tEnd ? 0.005 / (miss * miss + 0.0008) : 0.0;
        add += lampColour * (core + 0.3 * exp(-miss * 8.0) * smoothstep(-2.5, 0.5, tEnd - along));
    }
    col += add;
    alpha = clamp(alpha + dot(add, vec3(0.3, 0.5, 0.2)) * 0.6, 0.0, 1.0);

    // States in the "oksennus" family shimmer in colour.
    col = mix(col, col.gbr, oksennus * 0.2 * (0.5 + 0.5 * sin(T * 3.0 + uv.y * 4.0)));
    // The dimming stays a factor the compiler cannot fold into the tone
    // curve below (see unfoldedZero in the prelude).
    col *= 0.55 + unfoldedZero();
    // Filmic curve per channel: bright neon and the lamp run out to white.
    col = pow(filmic(col), vec3(1.0 / 2.2));
    // The show's title over the intro, the credits over the finale.
    if (si == 0) drawTitle(col, alpha, screenUv(gl_FragCoord.xy), T);
    if (si == 38) drawCredits(col, alpha, screenUv(gl_FragCoord.xy), ts, STATE_START_39 - STATE_START_38);
    gl_FragColor = finish(col, alpha);
}
