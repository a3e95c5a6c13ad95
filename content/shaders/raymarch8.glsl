// Blooming finale: a vast flower of light opens on a dark pond. Three rings
// of curved petals spread around a glowing heart that rises above them and
// throbs with the beat; the petals take its light with soft shadows and
// occlusion, the water mirrors flower and heart and rings out on each beat;
// sparks spiral up; a bloom around the heart is computed here (nothing is
// added later). The pond fades out towards the horizon and the alpha with
// it, so the background is the sky. The camera looks down into the flower,
// circling faster just after each beat, pushing in when a state starts and
// taking a new height at the phrase. Each state opens it wider and colours
// it anew; the show's last state opens it all the way.
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float T = 0.0;
float openness = 0.6;
float heartBeat = 0.0;
const vec3 HEART = vec3(0.0, 0.72, 0.0);
const float WATER_Y = -0.12;

float sdEllipsoid(vec3 p, vec3 r)
{
    float k0 = length(p / r);
    float k1 = length(p / (r * r));
    return k0 * (k0 - 1.0) / k1;
}

// One ring of `count` petals of length len, opened by angle tilt.
float petalRing(vec3 p, float count, float len, float width, float tilt, float turn)
{
    p.xz = rot(turn) * p.xz;
    float sector = 6.2831853 / count;
    float a = atan(p.z, p.x);
    a = mod(a + sector * 0.5, sector) - sector * 0.5;
    float r = length(p.xz);
    vec3 q = vec3(r * cos(a), p.y, r * sin(a));
    // Lift the petal by its opening angle, then curl its tip upwards.
    q.xy = rot(-tilt) * q.xy;
    q.y -= 0.35 * q.x * q.x / len;
    return sdEllipsoid(q - vec3(len * 0.5, 0.0, 0.0), vec3(len * 0.5, 0.04 + 0.02 * len, width));
}

// x: distance, y: material (0 petals, 1 heart)
vec2 map(vec3 p)
{
    float o = openness;
    float d = petalRing(p, 5.0, 2.2, 0.55, mix(1.2, 0.15, o), T * 0.05);
    d = min(d, petalRing(p - vec3(0.0, 0.12, 0.0), 8.0, 1.6, 0.35, mix(1.35, 0.45, o), 0.4 - T * 0.07));
    d = min(d, petalRing(p - vec3(0.0, 0.25, 0.0), 13.0, 0.62, 0.15, mix(1.3, 0.75, o), 0.9 + T * 0.1));
    float heart = length(p - HEART) - 0.4 - 0.05 * heartBeat;
    if (heart < d)
        return vec2(heart, 1.0);
    return vec2(d * 0.8, 0.0);
}

float mapD(vec3 p)
{
    return map(p).x;
}

vec3 normalAt(vec3 p)
{
    vec2 h = vec2(0.002, -0.002);
    return tetrahedronNormal(mapD, p, h);
}

float softShadow(vec3 ro, vec3 rd, float maxT)
{
    float res = 1.0;
    float t = 0.02;
    for (int i = 0; i < 12; i++) {
        vec2 h = map(ro + rd * t);
        if (h.y > 0.5)
            break; // the heart is the light
        res = min(res, 8.0 * h.x / t);
        t += clamp(h.x, 0.04, 0.3);
        if (res < 0.01 || t > maxT)
            break;
    }
    return clamp(res, 0.0, 1.0);
}

// The flower along a ray, inside a sphere about it: (distance, material),
// or (-1, 0). Running out of steps close to a surface counts as a hit (a
// ray grazing a petal); far from one, as a miss.
vec2 marchFlower(vec3 ro, vec3 rd, int steps, inout float nearest)
{
    float b = dot(ro, rd);
    float c = dot(ro, ro) - 3.4 * 3.4;
    float disc = b * b - c;
    if (disc < 0.0)
        return vec2(-1.0, 0.0);
    float t = max(0.0, -b - sqrt(disc));
    float tEnd = -b + sqrt(disc);
    vec2 d = vec2(1.0, 0.0);
    for (int i = 0; i < 100; i++) {
        if (i >= steps)
            break;
        d = map(ro + rd * t);
        nearest = min(nearest, d.x);
        if (d.x < 0.0006 * (1.0 + t))
            return vec2(t, d.y);
        t += d.x;
        if (t > tEnd)
            return vec2(-1.0, 0.0);
    }
    return d.x < 0.02 ? vec2(t, d.y) : vec2(-1.0, 0.0);
}

float occlusion(vec3 p, vec3 n)
{
    float occ = 0.0;
    for (int i = 1; i <= 3; i++) {
        float h = 0.06 * float(i);
        occ += (h - mapD(p + n * h)) / h;
    }
    return clamp(1.0 - 0.35 * occ, 0.0, 1.0);
}

// The heart's glow as seen along a ray from ro: strongest at the heart's
// edge and falling off with how far beyond it the ray passes, a tight halo
// and a wide one. It does not grow towards the middle: the heart's own
// surface is drawn there, and a glow that peaked on it made a white disc.
vec3 heartGlow(vec3 ro, vec3 rd, vec3 hot, float power)
{
    float along = max(dot(HEART - ro, rd), 0.0);
    float miss = length(ro + rd * along - HEART);
    float beyond = max(miss - 0.38, 0.0);
    // The tight halo thins out over the heart's face, so its seeds show.
    float tight = 0.16 * exp(-beyond * 7.0) * smoothstep(0.2, 0.4, miss);
    return hot * power * (tight + 0.03 * exp(-beyond * 2.2));
}

// `mirrored`: seen in the water, where the shadow and occlusion rays would
// cost as much as the flower itself and are lost in the ripples.
vec3 shadeFlower(vec3 p, vec3 rd, float material, vec3 tint, vec3 hue, vec3 hot, float heartPower, bool mirrored)
{
    if (material > 0.5) {
        // The heart: a seed head glowing from within. Its light is brightest
        // where it is seen through least of its own haze (facing the eye) and
        // slowly churns; the seeds stand as darker cells in the glow, and
        // the edge turns to the flower's hot colour. Kept within the tone
        // curve's shoulder so it grades from core to rim.
        vec3 n = normalize(p - HEART);
        float facing = max(dot(n, -rd), 0.0);
        float churn = sin(n.x * 7.0 + T * 1.1) + sin(n.y * 9.0 - T * 0.8 + n.z * 4.0) + sin(n.z * 8.0 + T * 0.9);
        // The seeds: glowing grains set in the top of the pod, the pod
        // between them darker (a lattice cut by the sphere: round grains of
        // uneven size, as grown).
        vec3 g = fract(n * 3.6 + 0.5) - 0.5;
        float seed = 1.0 - smoothstep(0.18, 0.36, length(g));
        float cap = smoothstep(0.3, 0.7, n.y);
        float glow = (0.55 + 1.25 * pow(facing, 1.5)) * (0.85 + 0.08 * churn) * mix(1.0, 0.6 + 0.7 * seed, cap);
        vec3 c = mix(hot * 1.1, vec3(1.0, 0.8, 0.48) * 1.4, 0.7 * pow(facing, 3.0));
        return c * glow * (0.16 * heartPower + 0.3);
    }
    vec3 n = normalAt(p);
    vec3 toHeart = HEART - p;
    float dh = length(toHeart);
    vec3 lh = toHeart / dh;
    // The shadow ray starts on the side of the petal that faces the heart:
    // started on the far side it crossed the petal itself and left dark
    // specks wherever it did.
    vec3 nl = dot(n, lh) > 0.0 ? n : -n;
    float sh = mirrored ? 0.6 : softShadow(p + nl * 0.015, lh, dh - 0.42);
    float light = abs(dot(n, lh)) * sh / (1.0 + 1.2 * dh * dh);
    vec3 key = normalize(vec3(0.3, 1.0, 0.2));
    float dif = max(dot(n, key), 0.0);
    float ao = mirrored ? 0.6 : occlusion(p, n);
    float fres = pow(1.0 - abs(dot(n, -rd)), 3.0);
    float r = length(p.xz);
    // Petals shade from the heart's heat to the state's colour at their
    // tips, with the detail image's light and dark as fine veining.
    float vein = dot(texture2D(tex, vec2(atan(p.z, p.x) * 0.8, r * 0.6)).rgb, vec3(0.333));
    // The tips blush the lotus's own pink, tinted by the state's colours.
    vec3 tip = mix(vec3(0.95, 0.5, 0.62), mix(tint, hue, 0.3), 0.4);
    vec3 petal = mix(hot, tip, smoothstep(0.2, 1.6, r)) * (0.85 + 0.3 * vein);
    vec3 col = petal * (0.02 + 0.12 * dif) * ao + petal * hot * light * heartPower * 1.3;
    col += mix(tint, hue, 0.5) * fres * 0.25 * ao;
    // Light through the thin petals, seen against the heart: a petal does
    // not shadow its own far side, so this is not masked by the shadow.
    col += petal * hot * (mirrored ? 0.15 : 0.9) * pow(max(dot(rd, lh), 0.0), 2.0) * heartPower / (1.0 + 2.0 * dh * dh);
    return col;
}

void main()
{
    vec2 uv = screenUv(gl_FragCoord.xy);

    float s = curstate;
    T = timenotick;
    float beatPulse = beatFlash();
    float level = musicLevel();
    // The closing image: from a moment into the last state the heart's light
    // stops following the fading music and the beat and holds, steady, to
    // the last frame under the end card.
    float hold = s > 45.5 ? smoothstep(0.0, 0.4, T - STATE_START_46) : 0.0;
    beatPulse = mix(beatPulse, 0.12, hold);
    level = mix(level, 1.0, hold);
    heartBeat = beatPulse;
    // The petals breathe with the beat (a swell just after it, smooth across
    // it) and open wider on loud passages; the last state opens them fully.
    float swell = fract(T * BEATS_PER_SECOND) * exp(-fract(T * BEATS_PER_SECOND) * 8.0) * 2.9;
    openness = clamp(0.72 + 0.15 * sin(T * 0.6 + s) + 0.08 * swell + 0.05 * level, 0.0, 1.0);
    if (s > 45.5)
        openness = clamp(0.9 + 0.1 * swell, 0.0, 1.0);

    // Looking down into the flower, circling on the song's beat grid (135
    // bpm): smooth, faster just after each beat, a dip on each bar's
    // downbeat, a push-in as a state starts, a new height every four bars.
    float lt = max(T - (s < 28.5 ? STATE_START_28 : (s < 37.5 ? STATE_START_37 : STATE_START_46)), 0.0);
    float beats = T * BEATS_PER_SECOND;
    float surge = beatSurge(beats);
    float downbeat = downbeatOf(beats);
    float kick = beatKick(beats) * downbeat;
    float phrase = floor(lt / PHRASE_SECONDS);
    float shot = mix(hash1(phrase + s), hash1(phrase + 1.0 + s),
                     phrase < 0.5 ? 1.0 : smoothstep(0.0, TWO_BEATS_SECONDS, lt - phrase * PHRASE_SECONDS));
    float orbit = surge * 0.05 + s * 0.9;
    // State 37 comes in low and close, the finale looks down from high up.
    float low = step(abs(s - 37.0), 0.5);
    float high = step(45.5, s);
    float dist = 3.4 + 0.8 * shot - 0.7 * (1.0 - exp(-lt * 1.2)) - 0.5 * low - 0.6 * high;
    float height = 3.0 + 1.2 * shot - 0.08 * kick - 1.6 * low + 1.8 * high;
    vec3 ro = vec3(dist * sin(orbit), height, dist * cos(orbit));
    vec3 ta = vec3(0.0, 0.35 - 0.03 * kick, 0.0);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    uv += oksennus * 0.04 * vec2(sin(uv.y * 6.0 + T * 3.0), cos(uv.x * 6.0 + T * 3.0));
    vec3 rd = normalize(uv.x * rt + uv.y * up + (1.6 + 0.3 * (1.0 - exp(-lt * 2.0))) * fw);

    vec3 tint = gl_Color.rgb;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.11 + 0.1 * time));
    vec3 hot = mix(vec3(1.0, 0.74, 0.4), tint, 0.15);
    // Brightest in the short flash of state 37 and in the finale.
    float heartPower = 1.8 + 2.0 * beatPulse + 1.0 * level + 1.0 * step(abs(s - 37.0), 0.5) + 2.5 * step(45.5, s);

    // The backdrop (pond and mist) thins out towards the frame's corners,
    // where the background gets its turn even when the camera looks
    // straight down at the pond.
    float corners = 1.0 - smoothstep(1.2, 1.8, length(screenUv(gl_FragCoord.xy) * vec2(0.8, 1.0)));
    // The night's mist, where the pond and the sky meet.
    vec3 mist = mix(vec3(0.015, 0.02, 0.04), tint * 0.04, 0.4);
    vec3 col = mist;
    float alpha = 0.0;
    float nearest = 10.0;
    vec2 hit = marchFlower(ro, rd, 80, nearest);
    float waterT = rd.y < 0.0 ? (WATER_Y - ro.y) / rd.y : -1.0;
    if (hit.x > 0.0 && (waterT < 0.0 || hit.x < waterT)) {
        col = shadeFlower(ro + rd * hit.x, rd, hit.y, tint, hue, hot, heartPower, false);
        alpha = 1.0;
    } else if (waterT > 0.0) {
        // The pond: dark water that mirrors the flower and the heart, traced
        // as a real reflection from the point the eye ray meets the water;
        // a ring runs out from the stem on every beat. Its ripples are kept
        // gentle and calmed with distance, so the mirrored flower stands
        // under the flower instead of smeared beside it.
        vec3 p = ro + rd * waterT;
        float r = length(p.xz);
        float calm = 1.0 - smoothstep(4.0, 12.0, waterT);
        float ring = sin(r * 14.0 - (1.0 - beat) * 9.0) * exp(-abs(r - (1.0 - beat) * 2.6) * 3.0) * beat;
        vec2 wave = vec2(sin(p.x * 5.0 + T * 1.3), sin(p.z * 4.3 - T)) * 0.006;
        vec2 tilt = (p.xz / max(r, 0.01) * ring * 0.03 + wave) * calm;
        vec3 n = normalize(vec3(tilt.x, 1.0, tilt.y));
        vec3 rr = reflect(rd, n);
        float fres = 0.03 + 0.97 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
        float rn = 10.0;
        vec2 rh = marchFlower(p + n * 0.01, rr, 64, rn);
        // The night sky in the water where nothing stands over it: a dusk
        // glow low down, deep blue higher up.
        vec3 refl =
            mix(mix(vec3(0.09, 0.06, 0.08), tint * 0.1, 0.35), vec3(0.01, 0.014, 0.03), smoothstep(0.0, 0.35, rr.y));
        if (rh.x > 0.0)
            refl = shadeFlower(p + n * 0.01 + rr * rh.x, rr, rh.y, tint, hue, hot, heartPower, true) * 0.5;
        refl += heartGlow(p, rr, hot, heartPower);
        // A dark pond mirrors well even looking down into it.
        col = vec3(0.004, 0.006, 0.01) + refl * (0.3 + 0.7 * fres);
        // The heart's light lying on the water around the stem.
        col += hot * heartPower * 0.04 / (1.0 + 3.0 * r * r);
        // Lily pads lie about the pond, one at most to a cell, clear of the
        // flower: dark leaves with a notch, lit by the heart.
        vec2 cell = floor(p.xz / 1.7);
        vec2 c = (cell + 0.5 + 0.25 * (vec2(hash2(cell), hash2(cell + 7.3)) - 0.5)) * 1.7;
        float padR = 0.38 + 0.18 * hash2(cell + 3.1);
        vec2 q = rot(6.2831 * hash2(cell + 5.7)) * (p.xz - c);
        float notch = step(abs(q.y), 0.25 * q.x) * step(0.0, q.x);
        float pad = (1.0 - smoothstep(padR - 0.02 - 0.004 * waterT, padR, length(q))) * (1.0 - notch) *
                    step(2.6, length(c)) * step(hash2(cell + 9.1), 0.45);
        float toHeart = length(HEART - p);
        vec3 leaf = vec3(0.02, 0.045, 0.025) +
                    mix(tint, vec3(0.1, 0.3, 0.1), 0.6) * hot * heartPower * 0.05 / (1.0 + toHeart * toHeart);
        col = mix(col, leaf * (0.9 + 0.1 * sin(atan(q.y, q.x) * 9.0)) * (0.7 + 0.6 * hash2(cell + 1.3)), pad * calm);
        // Far off the pond goes into the night's mist and then gives way to
        // the background, over a wide band so nothing ends at an edge.
        float far = 1.0 - smoothstep(0.08, 0.5, -rd.y);
        col = mix(col, mist, far * 0.7);
        // By the ray's angle below the horizon: the same wide band of the
        // picture whether the camera looks down from high or skims the pond.
        alpha = smoothstep(0.05, 0.34, -rd.y) * corners;
    }
    // The heart lights the mist about the flower: round the flower, where it
    // rises over the horizon, the mist is its backdrop (alpha 1), thinning
    // out over a wide band to the background, so the flower stands on its
    // own lit haze and casts no hard outline of itself.
    vec3 centre = vec3(0.0, 0.5, 0.0);
    float pass = length(ro + rd * max(dot(centre - ro, rd), 0.0) - centre);
    // Only about the horizon: lower down the pond itself is the backdrop.
    float aura = exp(-pow(max(pass - 2.1, 0.0) / 1.3, 2.0)) * (1.0 - smoothstep(0.0, 0.3, -rd.y));
    // A band of the same mist lies on the far water along the horizon, so
    // pond and sky meet in haze, not at a line.
    aura = max(aura, exp(-abs(rd.y) * 9.0)) * corners;
    if (alpha < aura) {
        col = mix(mist, col, alpha / aura) + hot * heartPower * 0.012 * aura;
        alpha = aura;
    }
    // Bloom around the heart, only where the heart is not hidden behind
    // petals.
    vec3 bloom = heartGlow(ro, rd, hot, heartPower) * (hit.x > 0.0 && hit.x < length(HEART - ro) - 0.4 ? 0.15 : 1.0);
    col += bloom;
    // Sparks spiralling up out of the heart; each bar sends a new lot.
    float spark = 0.0;
    for (int i = 0; i < 14; i++) {
        float fi = float(i);
        float life = fract(T * 0.35 + hash1(fi * 3.1 + floor(beatcount * 0.25)));
        float ang = fi * 2.4 + T * 0.8 + life * 4.0;
        float rad = 0.3 + 2.2 * life;
        vec3 q = vec3(rad * cos(ang), 0.6 + 2.5 * life * life, rad * sin(ang));
        float along2 = max(dot(q - ro, rd), 0.0);
        float m = length(ro + rd * along2 - q);
        spark += (1.0 - life) * 0.0004 / (0.0002 + m * m);
    }
    col += mix(hot, tint, 0.5) * spark * (0.5 + beatPulse);
    alpha = clamp(alpha + dot(bloom, vec3(0.3)) + spark * 0.3, 0.0, 1.0);

    col *= 1.0 + 0.1 * downbeat * beatPulse + 0.3 * max(alkuanalyzeri - 0.3, 0.0) + 0.05 * (1.0 - state);
    col = mix(col, col.brg, 0.3 * oksennus);
    vec3 shown = display(max(col, 0.0));
    // The closing image carries the end card to the last frame.
    if (s > 45.5)
        drawEndCard(shown, alpha, screenUv(gl_FragCoord.xy), T - STATE_START_46);
    gl_FragColor = finish(shown, alpha);
}
