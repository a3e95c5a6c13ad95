#version 120
// Blooming finale: a vast flower of light opens in the dark. Three rings of
// curved petals spread from a glowing heart that throbs with the beat;
// sparks spiral up around it; everything is wrapped in a soft bloom. Around
// the flower the alpha is zero, so the background shows. Each state opens it
// wider and colours it anew; the show's last state opens it all the way.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

float T = 0.0;
float openness = 0.6;

float sdEllipsoid(vec3 p, vec3 r) {
    float k0 = length(p / r);
    float k1 = length(p / (r * r));
    return k0 * (k0 - 1.0) / k1;
}

// One ring of `count` petals of length len, opened by angle tilt.
float petalRing(vec3 p, float count, float len, float width, float tilt, float turn) {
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
vec2 map(vec3 p) {
    float o = openness;
    float d = petalRing(p, 5.0, 2.2, 0.55, mix(1.2, 0.15, o), T * 0.05);
    d = min(d, petalRing(p - vec3(0.0, 0.12, 0.0), 8.0, 1.6, 0.35, mix(1.35, 0.45, o), 0.4 - T * 0.07));
    d = min(d, petalRing(p - vec3(0.0, 0.25, 0.0), 13.0, 1.0, 0.18, mix(1.45, 0.8, o), 0.9 + T * 0.1));
    float heart = length(p - vec3(0.0, 0.25, 0.0)) - 0.32 - 0.06 * beat * beat;
    if (heart < d) return vec2(heart, 1.0);
    return vec2(d * 0.8, 0.0);
}

float mapD(vec3 p) { return map(p).x; }

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.002, -0.002);
    return normalize(h.xyy * mapD(p + h.xyy) + h.yyx * mapD(p + h.yyx) + h.yxy * mapD(p + h.yxy) +
                     h.xxx * mapD(p + h.xxx));
}

float softShadow(vec3 ro, vec3 rd, float maxT) {
    float res = 1.0;
    float t = 0.02;
    for (int i = 0; i < 16; i++) {
        vec2 h = map(ro + rd * t);
        if (h.y > 0.5) break;  // the heart is the light
        res = min(res, 8.0 * h.x / t);
        t += clamp(h.x, 0.02, 0.3);
        if (res < 0.01 || t > maxT) break;
    }
    return clamp(res, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    T = timenotick;
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);
    openness = clamp(0.55 + 0.25 * sin(T * 0.6 + s) + 0.12 * beatPulse + 0.1 * level, 0.0, 1.0);
    if (s > 45.5) openness = clamp(0.85 + 0.15 * beatPulse, 0.0, 1.0);

    // Looking down at the flower from above and to the side, circling.
    float orbit = T * 0.2 + s * 0.9;
    float height = 1.9 + 0.8 * hash1(s * 1.3);
    vec3 ro = vec3(2.7 * sin(orbit), height, 2.7 * cos(orbit));
    vec3 ta = vec3(0.0, 1.05, 0.0);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    uv += oksennus * 0.04 * vec2(sin(uv.y * 6.0 + T * 3.0), cos(uv.x * 6.0 + T * 3.0));
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.6 * fw);

    float t = 0.0;
    vec2 hit = vec2(-1.0);
    float nearest = 10.0;
    float b = dot(ro, rd);
    float c = dot(ro, ro) - 3.0 * 3.0;
    float disc = b * b - c;
    if (disc > 0.0) {
        t = max(0.0, -b - sqrt(disc));
        float tEnd = -b + sqrt(disc);
        for (int i = 0; i < 90; i++) {
            vec2 d = map(ro + rd * t);
            nearest = min(nearest, d.x);
            if (d.x < 0.001 * t) {
                hit = vec2(t, d.y);
                break;
            }
            t += d.x;
            if (t > tEnd) break;
        }
    }

    vec3 tint = gl_Color.rgb;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.11 + 0.1 * time));
    vec3 hot = mix(vec3(1.0, 0.8, 0.5), tint, 0.3);
    float heartPower = 1.5 + 3.0 * beatPulse + 1.5 * level + 2.0 * step(45.5, s);
    vec3 heartPos = vec3(0.0, 0.25, 0.0);
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        if (hit.y > 0.5) {
            col = hot * heartPower * 1.5;
        } else {
            vec3 n = normalAt(p);
            vec3 toHeart = heartPos - p;
            float dh = length(toHeart);
            vec3 lh = toHeart / dh;
            float sh = softShadow(p + n * 0.01, lh, dh - 0.35);
            float light = abs(dot(n, lh)) * sh / (1.0 + 0.8 * dh * dh);
            vec3 key = normalize(vec3(0.3, 1.0, 0.2));
            float dif = max(dot(n, key), 0.0);
            float fres = pow(1.0 - abs(dot(n, -rd)), 3.0);
            float r = length(p.xz);
            // Petals shade from the heart's heat to the state's colour at
            // their tips, with the detail image as fine veining.
            vec3 detail = texture2D(tex, vec2(atan(p.z, p.x) * 0.8, r * 0.6)).rgb;
            vec3 petal = mix(hot, mix(tint, hue, 0.35), smoothstep(0.2, 1.8, r)) * (0.8 + 0.3 * detail);
            col = petal * (0.05 + 0.25 * dif) + petal * hot * light * heartPower * 1.2;
            col += mix(tint, hue, 0.5) * fres * 0.5;
            // Light through the thin petals.
            col += petal * 0.25 * pow(max(dot(rd, lh), 0.0), 2.0) * heartPower * 0.3;
        }
        alpha = 1.0;
    }
    // Bloom around the heart and the flower's edge.
    float along = max(dot(heartPos - ro, rd), 0.0);
    float miss = length(ro + rd * along - heartPos);
    float bloom = 0.08 / (0.05 + miss * miss) * (hit.x > 0.0 && hit.x < along ? 0.15 : 1.0);
    float rim = hit.x > 0.0 ? 0.0 : exp(-nearest * 10.0) * 0.4;
    col += hot * bloom * heartPower * 0.15 + mix(tint, hue, 0.4) * rim * (0.5 + beatPulse);
    // Sparks spiralling up out of the heart; each beat sends a new lot.
    float spark = 0.0;
    for (int i = 0; i < 14; i++) {
        float fi = float(i);
        float life = fract(T * 0.35 + hash1(fi * 3.1 + floor(beatcount * 0.25)));
        float ang = fi * 2.4 + T * 0.8 + life * 4.0;
        float rad = 0.3 + 2.2 * life;
        vec3 q = vec3(rad * cos(ang), 0.3 + 2.5 * life * life, rad * sin(ang));
        float along2 = max(dot(q - ro, rd), 0.0);
        float m = length(ro + rd * along2 - q);
        spark += (1.0 - life) * 0.0004 / (0.0002 + m * m);
    }
    col += mix(hot, tint, 0.5) * spark * (0.4 + beatPulse);
    alpha = clamp(alpha + bloom * heartPower * 0.08 + rim * 0.6 + spark * 0.3, 0.0, 1.0);

    col *= 0.85 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e);
    col = mix(col, col.brg, 0.3 * oksennus);
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.7));
    gl_FragColor = vec4(col, alpha);
}
