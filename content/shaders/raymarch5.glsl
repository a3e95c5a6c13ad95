// Soft bodies on a black mirror: blobs that melt into one another hover and
// throb with the beat over a polished floor that reflects them, takes their
// soft shadows and darkens under them. The skin is lit through its thin
// parts (a cheap subsurface glow), veins pulse under it, and a glow is
// gathered around the bodies along the ray. The bodies hang low over the
// floor, so their mirror images meet them. Behind them stands a dim studio
// wall of the program's own (opaque): the background shows only where that
// wall fades out high above the horizon, so the compositor's soft shadow,
// cast from the alpha, never outlines a body on the sky.
// The camera circles with a surge after every beat, pushes in when a state
// starts and takes a new height and distance at the phrase; each state has
// its own skin: liquid chrome (20), glowing jelly (27), molten glass (32),
// luminous slime (41).
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float noise3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float n = i.x + i.y * 57.0 + i.z * 113.0;
    return mix(mix(mix(hash1(n), hash1(n + 1.0), f.x), mix(hash1(n + 57.0), hash1(n + 58.0), f.x), f.y),
               mix(mix(hash1(n + 113.0), hash1(n + 114.0), f.x), mix(hash1(n + 170.0), hash1(n + 171.0), f.x), f.y),
               f.z);
}

float smin(float a, float b, float k) {
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

const float FLOOR_Y = -1.6;
const float BOUND = 3.6;  // every body lies inside this sphere about the origin
// How far the bodies hang below the origin: low enough that the lowest ones
// touch the floor (and sink a little into it) and their reflections meet them.
const float DROP = 0.75;

float T = 0.0;
float throb = 0.0;
float seed = 0.0;
float bumps = 0.1;
vec3 centres[6];
float radii[6];

void placeBodies() {
    for (int i = 0; i < 6; i++) {
        float fi = float(i);
        float h = hash1(fi * 7.1 + seed);
        centres[i] = vec3(sin(T * (0.3 + 0.2 * h) + fi * 1.7) * 1.3, 0.15 + sin(T * (0.25 + 0.15 * h) + fi * 2.9) * 0.55,
                          cos(T * (0.2 + 0.2 * h) + fi * 1.1) * 1.3) * (0.8 + 0.4 * h);
        centres[i].y -= DROP;
        radii[i] = 0.38 + 0.26 * hash1(fi * 3.3 + seed) + throb * 0.07;
    }
}

float bodies(vec3 p) {
    float d = 10.0;
    for (int i = 0; i < 6; i++) d = smin(d, length(p - centres[i]) - radii[i], 0.55);
    return d;
}

// The skin's slow bumps are part of the distance (their slope is at most
// about 0.5, hence the 0.7), so the march, the normal and the shadow all
// see the same surface.
float map(vec3 p) {
    float d = bodies(p);
    if (d < 0.3) d += (noise3(p * 3.0 + vec3(0.0, T * 0.4, 0.0)) - 0.5) * bumps;
    return d * 0.7;
}

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.002, -0.002);
    return tetrahedronNormal(map, p, h);
}

// The bodies along a ray, inside the bounding sphere. Returns the hit
// distance (or -1) and gathers how near the ray passed them, for the glow.
float march(vec3 ro, vec3 rd, int steps, out float glow) {
    glow = 0.0;
    float b = dot(ro, rd);
    float c = dot(ro, ro) - BOUND * BOUND;
    float disc = b * b - c;
    if (disc < 0.0) return -1.0;
    float t = max(0.0, -b - sqrt(disc));
    float tEnd = -b + sqrt(disc);
    // The glow is the integral of exp(-12 d) along the ray, by the trapezoid
    // rule over the march's own steps: a sum of each step's first sample
    // jumps wherever neighbouring pixels take one step more, which showed
    // as flat bands in the halo and on the bodies' dark undersides.
    float previous = -1.0; // the glow density at the step before, none yet
    float span = 0.0;      // the length that step stands for
    float d = 1.0;
    for (int i = 0; i < 110; i++) {
        if (i >= steps) break;
        d = map(ro + rd * t);
        float density = exp(-max(d, 0.0) * 12.0);
        if (previous >= 0.0) glow += 0.5 * (previous + density) * span;
        previous = density;
        span = min(max(d, 0.02), 0.2);
        if (d < 0.0008 * (1.0 + t)) return t;
        t += d;
        if (t > tEnd) return -1.0;
    }
    // Out of steps inside the sphere: a grazing ray that is on the surface
    // is a hit; one still far from it (a short reflection march) is not,
    // or it would paint a body where there is none.
    return d < 0.01 * (1.0 + t) ? t : -1.0;
}

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.03;
    for (int i = 0; i < 24; i++) {
        float h = bodies(ro + rd * t);
        res = min(res, 6.0 * h / t);
        t += clamp(h, 0.05, 0.5);
        if (res < 0.005 || t > 6.0) break;
    }
    return smoothstep(0.0, 1.0, clamp(res, 0.0, 1.0));
}

// Occlusion by the bodies, from their spheres: cheap, smooth, and it needs
// no march.
float occlusion(vec3 p, vec3 n) {
    float occ = 0.0;
    for (int i = 0; i < 6; i++) {
        vec3 v = centres[i] - p;
        float l = length(v);
        occ += max(dot(n, v / l), 0.0) * radii[i] * radii[i] / (l * l);
    }
    return clamp(1.0 - 1.2 * occ, 0.0, 1.0);
}

// The state's light and skin, set once per pixel in main().
float look = 1.0; // 0 chrome, 1 jelly, 2 glass, 3 slime
float beatPulse = 0.0;
vec3 tint = vec3(1.0);
vec3 deep = vec3(1.0);
vec3 keyDir = vec3(0.0, 1.0, 0.0);
vec3 keyColour = vec3(1.0);

// The colour of the skin at p (normal n, seen along rd), lit with shadow
// sh. The floor's reflection calls it too, so a body's mirror image is lit
// as the body is.
vec3 skin(vec3 p, vec3 n, vec3 rd, float sh) {
    vec3 r = reflect(rd, n);
    float ndv = max(dot(n, -rd), 0.0);
    float fres = 0.04 + 0.96 * pow(1.0 - ndv, 5.0);
    float dif = max(dot(n, keyDir), 0.0) * sh;
    float spec = pow(max(dot(r, keyDir), 0.0), 40.0) * sh;
    float ao = occlusion(p, n) * 0.5 + 0.5;
    // The world the skin reflects: the studio's lit horizon, a dark floor.
    vec3 env = mix(deep * 0.03, mix(tint * 0.5, vec3(1.0), 0.3), smoothstep(-0.3, 0.25, r.y));
    env += keyColour * 3.0 * pow(max(dot(r, keyDir), 0.0), 12.0);
    // Light through the thin parts: how much body lies behind the skin.
    float through = clamp(1.0 + map(p - n * 0.4) * 2.5, 0.0, 1.0);
    float vein = smoothstep(0.05, 0.0, abs(noise3(p * 4.0 + vec3(T * 0.2)) - 0.5));
    if (look == 0.0) {
        // Chrome: nearly all reflection, tinted.
        return env * mix(tint, vec3(1.0), 0.5) * (0.5 + 0.5 * fres) + keyColour * spec * 4.0;
    }
    vec3 col = tint * tint * 0.15 * (0.3 + dif) * ao;
    float inner = look == 2.0 ? 1.4 : (look == 3.0 ? 1.3 : 0.8);
    col += deep * (through * inner + pow(1.0 - ndv, 1.5) * 1.2) * (0.3 + 0.6 * throb);
    col += mix(tint, vec3(1.0, 0.9, 0.75), 0.3) * vein * (0.4 + 2.2 * beatPulse) * (0.3 + through) *
           (look == 2.0 ? 0.3 : 1.0);
    col += env * fres * 0.6 + keyColour * spec * 4.0;
    // Where the body is thinnest the light inside burns white.
    col += mix(deep, vec3(1.0), 0.6) * pow(through, 6.0) * (0.5 + throb) * (look == 3.0 ? 2.5 : 0.8);
    return col;
}

// The share of the scene kept towards the frame's top edge.
float topFade(float uvy) { return 1.0 - smoothstep(0.2, 1.0, uvy); }

// The studio wall behind the bodies along rd: a lit band at the horizon
// that darkens upwards. Its alpha is 1 round the horizon and falls off
// smoothly over about a quarter of the frame's height above it, and towards
// the frame's top edge (screen height uvy, -1 .. 1) over its upper part, so
// the background comes in only far from the bodies and never with a sharp
// edge, even when the camera looks down and the horizon is out of the frame.
vec4 backdrop(vec3 rd, float uvy) {
    float e = rd.y;
    vec3 col = mix(tint * 0.05 + deep * 0.02, deep * 0.004, smoothstep(-0.05, 0.35, e));
    return vec4(col, (1.0 - smoothstep(0.04, 0.4, e)) * topFade(uvy));
}

// Music time (s) at which each state of this program starts.
float stateStart(float s) {
    if (s < 20.5) return STATE_START_20;
    if (s < 27.5) return STATE_START_27;
    if (s < 32.5) return STATE_START_32;
    return STATE_START_41;
}

void main() {
    vec2 uv = screenUv(gl_FragCoord.xy);

    float s = curstate;
    T = timenotick;
    beatPulse = beatFlash();
    float level = musicLevel();
    throb = beatPulse + 0.3 * level;

    // The state's skin: 0 chrome, 1 jelly (27 and the default), 2 glass, 3 slime.
    look = 1.0;
    if (abs(s - 20.0) < 0.5) look = 0.0;
    if (abs(s - 32.0) < 0.5) look = 2.0;
    if (abs(s - 41.0) < 0.5) look = 3.0;
    seed = floor(hash1(look * 1.3 + 0.5) * 10.0);
    bumps = look == 0.0 ? 0.03 : (look == 2.0 ? 0.05 : 0.12);
    placeBodies();

    // Camera: around the bodies, on the song's beat grid (135 bpm) so it
    // moves smoothly, faster just after each beat; it dips on each bar's
    // downbeat and pushes in as a state starts. Every four bars it takes a
    // new distance and height, over two beats.
    float lt = max(T - stateStart(s), 0.0);
    float beats = T * BEATS_PER_SECOND;
    float surge = beatSurge(beats);
    float downbeat = downbeatOf(beats);
    float kick = beatKick(beats) * downbeat;
    float phrase = floor(lt / PHRASE_SECONDS);
    float blend = smoothstep(0.0, TWO_BEATS_SECONDS, lt - phrase * PHRASE_SECONDS);
    float shotA = hash1(phrase + look * 7.0);
    float shotB = hash1(phrase + 1.0 + look * 7.0);
    float shot = phrase < 0.5 ? shotB : mix(shotA, shotB, blend);
    // A further swing round at each phrase change, over the same two beats.
    float swing = max(phrase - 1.0 + blend, 0.0);
    float orbit = surge * 0.06 + look * 1.9 + swing * 1.3;
    float radius = (look == 3.0 ? 4.2 : 5.2) + 1.6 * shot - 1.2 * (1.0 - exp(-lt * 1.5));
    // High enough that the bodies are mostly seen against the floor and
    // its reflections of them.
    float height = 1.3 + 1.5 * hash1(shot * 13.0) - 0.1 * kick;
    vec3 ro = vec3(radius * sin(orbit), height, radius * cos(orbit));
    vec3 ta = vec3(0.0, -0.3 - 0.6 * DROP + 0.05 * kick, 0.0);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    uv += oksennus * 0.03 * vec2(sin(uv.y * 5.0 + T * 3.0), sin(uv.x * 4.0 + T * 2.0));
    float zoom = 1.8 + 0.4 * (1.0 - exp(-lt * 2.0));
    vec3 rd = normalize(uv.x * rt + uv.y * up + zoom * fw);

    tint = gl_Color.rgb;
    deep = mix(tint, vec3(1.0, 0.35, 0.2), look == 2.0 ? 0.6 : 0.2);
    keyDir = normalize(vec3(0.5, 0.8, 0.3));
    keyColour = vec3(1.0, 0.95, 0.9) * (look == 3.0 ? 3.0 : 2.2);

    float glow = 0.0;
    float hitT = march(ro, rd, 110, glow);
    float floorT = rd.y < 0.0 ? (FLOOR_Y - ro.y) / rd.y : -1.0;

    vec4 wall = backdrop(rd, uv.y);
    vec3 col = wall.rgb;
    float alpha = wall.a;
    if (hitT > 0.0 && (floorT < 0.0 || hitT < floorT)) {
        vec3 p = ro + rd * hitT;
        vec3 n = normalAt(p);
        col = skin(p, n, rd, softShadow(p + n * 0.02, keyDir));
        alpha = 1.0;
    } else if (floorT > 0.0) {
        // The floor: polished black stone, the detail image as faint veins
        // of light and dark in it (blurred by a mip bias, never its colour).
        vec3 p = ro + rd * floorT;
        vec3 n = vec3(0.0, 1.0, 0.0);
        float grain = dot(texture2D(tex, p.xz * 0.15, 2.0).rgb, vec3(0.333));
        vec3 albedo = vec3(0.006) + tint * 0.004 + 0.008 * grain;
        float sh = softShadow(p + n * 0.01, keyDir);
        float ao = occlusion(p, n);
        vec3 fl = albedo * (keyColour * sh + tint * 0.3) * ao;
        // The light the bodies throw on the floor beneath them.
        fl += deep * 0.25 * (1.0 - ao) * (0.6 + throb);
        // Reflection of the bodies: a second march, the body it meets lit as
        // the body itself (without its shadow ray). The polish is rougher
        // where the veins are, and a far image blurs into the floor: both
        // dim it.
        vec3 r = reflect(rd, n);
        float rg = 0.0;
        float rt2 = march(p + n * 0.01, r, 64, rg);
        float fres = 0.06 + 0.94 * pow(1.0 - max(-rd.y, 0.0), 5.0);
        vec3 refl = backdrop(r, 0.0).rgb;
        if (rt2 > 0.0) {
            vec3 q = p + n * 0.01 + r * rt2;
            refl = skin(q, normalAt(q), r, 1.0) * exp(-0.12 * rt2);
        }
        refl += deep * rg * 0.5 * (0.4 + throb);
        fl += refl * (0.35 + 0.65 * fres) * (0.75 - 0.35 * grain) * (0.6 + 0.4 * ao);
        // The key light's sheen on the polish: a tight highlight, not a
        // grey wash over a quarter of the floor.
        fl += keyColour * sh * pow(max(dot(r, keyDir), 0.0), 90.0) * 0.35;
        // Far off, the floor melts into the foot of the wall.
        float far = smoothstep(10.0, 26.0, floorT);
        col = mix(fl, wall.rgb, far);
        alpha = mix(topFade(uv.y), wall.a, far);
    }
    // The glow gathered around the bodies: it covers the background too.
    vec3 halo = deep * glow * (0.3 + 0.8 * throb) * (look == 0.0 ? 0.4 : 1.0);
    col += halo;
    alpha = clamp(alpha + dot(halo, vec3(0.4)), 0.0, 1.0);

    // "beatcount" turns the colours a step on some bars.
    col = mix(col, col.gbr, 0.12 * step(0.5, mod(beatcount, 8.0) - 3.5) + 0.25 * oksennus);
    col *= 1.0 + 0.1 * downbeat * beatPulse + 0.3 * max(alkuanalyzeri - 0.3, 0.0) + 0.05 * (1.0 - state) +
           0.0001 * sin(time);
    gl_FragColor = finish(display(max(col, 0.0)), alpha);
}
