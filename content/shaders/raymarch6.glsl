// Sponge corridor: a fast flight down the main shaft of an endless Menger
// sponge, side passages and smaller holes opening in the walls. A lamp races
// ahead down the shaft and flares on the beat; the finer holes are lined in
// a colour that changes with each phrase, glowing at their mouths and
// darkening into them. The camera surges on every beat, turns its roll
// gently through each bar, pushes in on loud beats and takes another line
// through the shaft each phrase; the far end fades out (low alpha) into the
// background. Each state cuts the sponge at its own twist and colour.
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float spongeTwist = 0.0;
float T = 0.0;
float pixelAngle = 0.002;  // the angle one pixel spans
const float FAR = 44.0;
float exposure = 1.0;      // opened up as the camera nears the side passages

// The endless sponge (period 6), its first holes 2 wide: the camera flies
// down the one along z. Three levels of holes (down to 2/9 wide) stay over
// four pixels wide as far as the fog lets one see, so no hole is carved that
// could shimmer; the march and the normal see the same shape. x: distance,
// y: the level of the hole whose wall the point is on (0 the shaft).
vec2 sponge(vec3 p) {
    // Twisting about z by spongeTwist per unit length moves a point at radius
    // r by spongeTwist * r sideways: the distance is divided by that stretch.
    float stretch = sqrt(1.0 + spongeTwist * spongeTwist * dot(p.xy, p.xy));
    p.xy = rot(spongeTwist * p.z) * p.xy;
    p /= 3.0;
    float d = -1e5;
    float s = 1.0;
    float deep = 0.0;
    for (int m = 0; m < 3; m++) {
        vec3 a = mod(p * s, 2.0) - 1.0;
        s *= 3.0;
        vec3 r = abs(1.0 - 3.0 * abs(a));
        float da = max(r.x, r.y);
        float db = max(r.y, r.z);
        float dc = max(r.z, r.x);
        float c = (min(da, min(db, dc)) - 1.0) / s;
        if (c > d) {
            d = c;
            deep = float(m);
        }
    }
    return vec2(d * 3.0 / stretch, deep);
}

float map(vec3 p) { return sponge(p).x; }

vec3 normalAt(vec3 p, float eps) {
    vec2 h = vec2(eps, -eps);
    return tetrahedronNormal(map, p, h);
}

float softShadow(vec3 ro, vec3 rd, float maxT) {
    float res = 1.0;
    float t = 0.03;
    for (int i = 0; i < 20; i++) {
        float h = map(ro + rd * t);
        res = min(res, 8.0 * h / t);
        // Steps that grow with the distance, so the ray reaches the lamp
        // within the loop: one cut short draws a terrace in the shading.
        t += clamp(h, 0.02 + 0.03 * t, 0.8);
        if (res < 0.005 || t > maxT) break;
    }
    return softEdge(res);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.07 * float(i);
        occ += w * (h - map(p + n * h));
        w *= 0.6;
    }
    return clamp(1.0 - 2.2 * occ, 0.0, 1.0);
}

vec3 ro = vec3(0.0);
vec3 fw = vec3(0.0, 0.0, 1.0);
vec3 rt = vec3(1.0, 0.0, 0.0);
vec3 up = vec3(0.0, 1.0, 0.0);
float focal = 1.3;
vec3 lampPos = vec3(0.0);
vec3 lampColour = vec3(1.0);
vec3 glowColour = vec3(1.0);
vec3 tint = vec3(1.0);

// One picture sample through the pixel position `frag`.
vec4 render(vec2 frag) {
    vec2 uv = screenUv(frag);
    vec3 rd = normalize(uv.x * rt + uv.y * up + focal * fw);

    float t = 0.02;
    float hitT = -1.0;
    for (int i = 0; i < 100; i++) {
        float d = map(ro + rd * t);
        if (d < 0.5 * t * pixelAngle) {
            hitT = t;
            break;
        }
        t += d;
        if (t > FAR) break;
    }
    // Out of steps beside a wall (grazing along an edge): a hit.
    if (hitT < 0.0 && t < FAR && map(ro + rd * t) < 2.0 * t * pixelAngle) hitT = t;

    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hitT > 0.0) {
        vec3 p = ro + rd * hitT;
        // Refine onto the surface: the hit stopped up to half a pixel short.
        p += rd * map(p);
        // The normal's step stays a tenth of a pixel: the sponge's field is a
        // max of bounds with creases inside the walls, and a step reaching
        // across one draws a hairline along it.
        vec3 n = normalAt(p, max(0.0003, 0.1 * hitT * pixelAngle));
        float deep = sponge(p).y;
        vec3 toL = lampPos - p;
        float dL = length(toL);
        vec3 l = toL / dL;
        float sh = softShadow(p + n * 0.01, l, dL);
        float ao = ambientOcclusion(p, n);
        float fall = 1.0 / (1.0 + 0.2 * dL * dL);
        float dif = max(dot(n, l), 0.0) * sh * fall;
        vec3 hv = normalize(l - rd);
        float spec = pow(max(dot(n, hv), 0.0), 48.0) * sh * fall;
        // The light behind the camera, so the near walls are never black.
        // Kept behind it, glancing along the walls: from the camera itself
        // it lit the near walls face on, and against the passages' dark
        // mouths they flashed as each crossing went by.
        vec3 toB = ro - fw * 1.5 - p;
        float dB = length(toB);
        float difB = max(dot(n, toB / dB), 0.0) / (1.0 + 0.3 * dB * dB);
        // How far the point lies back from the shaft's wall (in the sponge's
        // own turned frame): 0 on the wall, growing into its holes and down
        // the side passages. The light from the shaft reaches less of a hole
        // the deeper it goes, so the openings read as openings.
        vec2 qs = rot(spongeTwist * p.z) * p.xy;
        float recess = max(max(abs(qs.x), abs(qs.y)) - 1.0, 0.0);
        float inHole = exp(-1.2 * recess);

        vec3 an = abs(n);
        vec2 tuv = an.x > an.y && an.x > an.z ? p.yz : (an.y > an.z ? p.xz : p.xy);
        // The detail image as a soft grey mottling of the stone: blurred (a coarse
        // mip) so its fine lines do not read as cracks, its colours left out.
        float grain = dot(texture2D(tex, tuv * 0.21, 2.5).rgb, vec3(0.333));
        // Two materials: pale stone on the outer faces, dark metal lining
        // the finer holes.
        // Far off the finest holes shrink to a few pixels, and their
        // contrast against the stone sparkled as they passed: there they
        // take the stone's colour, the holes of the shaft's end read by
        // their shading alone.
        float farDetail = smoothstep(0.012, 0.04, hitT * pixelAngle);
        // The occlusion's fine dark creases too: far off they are a pixel wide.
        ao = mix(ao, 0.75, 0.7 * farDetail);
        float metal = step(1.5, deep) * (1.0 - farDetail);
        vec3 albedo = mix(vec3(0.24, 0.22, 0.2) * (0.85 + 0.3 * grain), vec3(0.05, 0.05, 0.06), metal);
        col = albedo * (lampColour * dif * 2.0 + vec3(0.8, 0.85, 1.0) * difB * 0.5 * inHole + tint * 0.02 * ao) *
              (0.25 + 0.75 * ao);
        col += lampColour * spec * mix(0.5, 2.0, metal);
        // The linings of the finer holes glow in the phrase's colour at their
        // mouths and darken into them, shaded by their own occlusion, so each
        // reads as a hole with depth rather than a painted square.
        col += glowColour * metal * 1.2 * (0.1 + 0.9 * ao * ao) * exp(-8.0 * recess);
        // Thick enough that the shaft's end, where the holes are a few
        // pixels wide and race past, is mostly fog before it reads as grain;
        // thicker still darkened the crossings' far walls into flashes.
        float fog = 1.0 - exp(-0.014 * hitT * hitT);
        col = mix(col, tint * 0.03, fog);
        // The background shows through the far end and far down the side
        // passages, faded in over a long stretch; never in spots through the
        // walls' small holes, which flickered as they passed.
        alpha = (1.0 - smoothstep(0.4, 0.95, fog)) * (1.0 - smoothstep(0.5, 2.5, recess));
    }
    // The lamp ahead seen down the shaft: its hot core covers what lies
    // behind it; its wide glow only lights the walls, so the far end of the
    // shaft stays open to the background.
    float along = dot(lampPos - ro, rd);
    float miss = length(ro + rd * along - lampPos);
    float inFront = along > 0.0 && (hitT < 0.0 || hitT > along) ? 1.0 : 0.0;
    // Both stay under the tone curve's shoulder: there a wide range of light
    // maps to the last few levels below white, and a glow reaching into it
    // drew a flat disc of equal rows round the lamp. The core is small and
    // the glow falls off steadily, so the far end keeps its gradient.
    vec3 halo = lampColour * inFront * (0.5 * exp(-miss * miss / 0.01) + 0.004 / (0.01 + miss * miss));
    col += lampColour * inFront * (0.12 * exp(-2.5 * miss) + 0.006 / (0.05 + miss * miss));
    float grade = exposure * (1.3 + 0.15 * state) + 0.4 * max(alkuanalyzeri - 0.3, 0.0);
    col = mix(col, col.gbr, 0.3 * oksennus) * grade + 0.0001 * fract(time);
    halo = mix(halo, halo.gbr, 0.3 * oksennus) * grade;
    return finish(col, alpha, halo);
}

void main() {
    float s = curstate;
    T = timenotick;
    float beatPulse = beatFlash();
    float level = musicLevel();
    tint = gl_Color.rgb;

    // Music time in beats, continuous.
    float bt = beatcount + 1.0 - beat;
    float beatIn = fract(bt);
    float downbeat = 1.0 - step(0.5, mod(floor(bt), 4.0));
    float bar = floor(bt / 4.0);
    float phrase = floor(bt / 16.0);
    float turn = smoothstep(15.0, 16.0, mod(bt, 16.0));

    spongeTwist = (hash1(s * 2.7) - 0.5) * 0.08 + 0.03 * oksennus * sin(T * 0.5);
    // A surge down the shaft on every beat, quick and then settling.
    float surge = floor(bt) + 1.0 - pow(1.0 - beatIn, 3.0);
    float z = T * 3.0 + surge * 0.9 + s * 6.0;
    // Every 6 along the shaft (round z = 6k) side passages cross it. As
    // the camera comes within two of a crossing, the passages' dark mouths
    // fill the edges of the frame where the lit near walls were, and the
    // picture lost half its light in a quarter of a second with no cut to
    // carry it. The exposure opens up over that stretch, following the
    // camera's own motion, so the light holds.
    float ahead = mod(z - 4.8 + 3.0, 6.0) - 3.0;
    exposure = 1.0 + 1.3 * (1.0 - smoothstep(0.4, 1.6, abs(ahead)));
    // Each phrase its own hue for the glowing recesses.
    vec3 hueA = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.37 + phrase * 0.23));
    vec3 hueB = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.37 + (phrase + 1.0) * 0.23));
    vec3 hue = mix(hueA, hueB, turn);
    // The beat's flare stays small: the lamp lights the walls of a shaft
    // that fills the screen, so a bigger swell brightens the whole picture
    // on every beat by more than a flash allows.
    // The beat's part is divided by the exposure, so the swell on the beat
    // stays the same in the picture wherever the camera is.
    float flare = 1.8 + 0.7 * beatPulse * (1.0 + downbeat) / exposure + 0.3 * level;
    lampColour = mix(vec3(1.0, 0.92, 0.8), mix(tint, hue, 0.4), 0.6) * flare;
    glowColour = mix(tint, hue, 0.6) * (0.35 + 0.3 * beatPulse / exposure + 0.1 * level);

    // Each phrase takes its own line through the shaft, eased over its last
    // beat (the shaft is 2 wide; the line stays 0.45 inside it).
    vec2 lineA = vec2(hash1(phrase + s), hash1(phrase * 1.7 + s)) - 0.5;
    vec2 lineB = vec2(hash1(phrase + 1.0 + s), hash1((phrase + 1.0) * 1.7 + s)) - 0.5;
    vec2 line = mix(lineA, lineB, turn) * 0.8;
    ro = vec3(line + 0.12 * vec2(sin(T * 0.7), cos(T * 0.5)), z);
    lampPos = vec3(0.3 * sin(T * 1.1 + s), 0.3 * cos(T * 0.9), z + 5.0 + 0.3 * sin(T * 0.8));
    vec3 ta = vec3(-line * 0.5, z + 4.0);
    // Undo the sponge's twist at the camera, so the shaft ahead stays centred.
    ro.xy = rot(-spongeTwist * ro.z) * ro.xy;
    ta.xy = rot(-spongeTwist * ta.z) * ta.xy;
    lampPos.xy = rot(-spongeTwist * lampPos.z) * lampPos.xy;
    fw = normalize(ta - ro);
    rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    up = cross(fw, rt);
    // A slow drift of roll, and a gentle turn on each bar, eased in and out
    // over the whole bar: the roll never starts or stops with a jolt, and at
    // a few degrees a second the walls stay readable.
    float rollTurn = (bar + smoothstep(0.0, 1.0, fract(bt / 4.0))) * 0.1 * sign(hash1(s * 5.3) - 0.5);
    float roll = T * 0.05 * (0.5 + hash1(s)) + rollTurn + hash1(s) * 6.2831;
    vec3 r2 = rt * cos(roll) + up * sin(roll);
    up = cross(fw, r2);
    rt = r2;
    // Loud beats push in (a longer lens for a moment).
    focal = 1.25 + 0.35 * smoothstep(0.4, 1.2, level) * kickEnvelope(beatIn);
    pixelAngle = 2.0 / (scrh * focal);
    if (oksennus > 0.5) focal += 0.1 * sin(T * 2.0);

    vec4 c = render(gl_FragCoord.xy);
    // Where neighbouring pixels differ (the rims of the holes, the edges of
    // the crossings) three more samples on a rotated grid: with one the fast
    // flight left those edges stepping from frame to frame.
    float lum = dot(c.rgb, vec3(0.3, 0.5, 0.2));
    if (fwidth(lum) + fwidth(c.a) > 0.12) {
        c = (c + render(gl_FragCoord.xy + vec2(0.375, -0.125)) + render(gl_FragCoord.xy + vec2(-0.125, -0.375)) +
             render(gl_FragCoord.xy + vec2(-0.375, 0.125))) * 0.25;
    }
    gl_FragColor = c;
}
