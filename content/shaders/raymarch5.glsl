#version 120
// Glowing organic forms: soft bodies that melt into one another, drift and
// throb with the beat. Light passes through their thin parts (a cheap
// subsurface glow), veins pulse under the skin, a rim of light outlines
// them. They float free: the alpha is zero around them, so the background
// shows and their shadow falls on it. Each state grows its own number of
// bodies, skin and colours.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }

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

float T = 0.0;
float throb = 0.0;
float seed = 0.0;

float map(vec3 p) {
    float d = 10.0;
    for (int i = 0; i < 6; i++) {
        float fi = float(i);
        float h = hash1(fi * 7.1 + seed);
        vec3 c = vec3(sin(T * (0.3 + 0.2 * h) + fi * 1.7), sin(T * (0.25 + 0.15 * h) + fi * 2.9) * 0.8,
                      cos(T * (0.2 + 0.2 * h) + fi * 1.1)) * (0.9 + 0.5 * h);
        float r = 0.45 + 0.3 * hash1(fi * 3.3 + seed) + throb * 0.08;
        d = smin(d, length(p - c) - r, 0.55);
    }
    // A skin of slow bumps.
    d += (noise3(p * 3.0 + vec3(0.0, T * 0.4, 0.0)) - 0.5) * 0.12;
    return d * 0.85;
}

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.003, -0.003);
    return normalize(h.xyy * map(p + h.xyy) + h.yyx * map(p + h.yyx) + h.yxy * map(p + h.yxy) +
                     h.xxx * map(p + h.xxx));
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    T = timenotick;
    seed = floor(hash1(s * 1.3 + 0.5) * 10.0);
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);
    throb = beatPulse + 0.3 * level;

    float orbit = T * 0.15 + s;
    vec3 ro = vec3(4.2 * sin(orbit), 0.8 * sin(T * 0.21), 4.2 * cos(orbit));
    vec3 fw = normalize(-ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    uv += oksennus * 0.05 * vec2(sin(uv.y * 5.0 + T * 3.0), sin(uv.x * 4.0 + T * 2.0));
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.7 * fw);

    float t = 0.0;
    float hitT = -1.0;
    float nearest = 10.0;
    float b = dot(ro, rd);
    float c = dot(ro, ro) - 3.0 * 3.0;
    float disc = b * b - c;
    if (disc > 0.0) {
        t = max(0.0, -b - sqrt(disc));
        float tEnd = -b + sqrt(disc);
        float d = 1.0;
        for (int i = 0; i < 90; i++) {
            d = map(ro + rd * t);
            nearest = min(nearest, d);
            if (d < 0.002 * t) break;
            t += d;
            if (t > tEnd) break;
        }
        // The bumpy skin can keep the last steps from quite arriving; a ray
        // that ends this close is on the surface.
        if (d < 0.02 && t < tEnd) hitT = t;
    }

    vec3 tint = gl_Color.rgb;
    vec3 deep = mix(tint * tint, vec3(1.0, 0.3, 0.15), 0.3) * 1.5;
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hitT > 0.0) {
        vec3 p = ro + rd * hitT;
        vec3 n = normalAt(p);
        vec3 l = normalize(vec3(0.6, 0.7, 0.4));
        float dif = max(dot(n, l), 0.0);
        float wrap = max(dot(n, l) * 0.5 + 0.5, 0.0);
        // Thin parts glow: how much body lies behind the surface.
        float thick = map(p - n * 0.35);
        float through = clamp(1.0 + thick * 2.2, 0.0, 1.0);
        float fres = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
        float shine = pow(max(dot(reflect(rd, n), l), 0.0), 40.0);
        // Veins: thin lines of noise, lit on the beat; the detail image
        // adds a pattern of cells where the state has one.
        float v = abs(noise3(p * 4.0 + vec3(T * 0.2)) - 0.5);
        float vein = smoothstep(0.06, 0.0, v);
        vec3 detail = texture2D(tex, vec2(atan(p.x, p.z) * 0.5, p.y * 0.5)).rgb;
        vec3 skin = tint * tint * 0.08 + detail * 0.04;
        col = skin * (0.2 + 0.9 * wrap) + vec3(0.9, 0.95, 1.0) * shine * 0.5;
        float edge = pow(1.0 - max(dot(n, -rd), 0.0), 1.5);
        col += deep * (through * 0.7 + edge * 1.5) * (0.6 + 1.0 * throb);
        col += mix(tint, vec3(1.0, 0.9, 0.7), 0.25) * vein * (0.3 + 2.0 * beatPulse) * (0.4 + through);
        col += tint * fres * 0.5;
        col *= 0.7 + 0.3 * dif;
        alpha = 1.0;
    }
    float halo = hitT > 0.0 ? 0.0 : exp(-nearest * 6.0) * (0.3 + 0.8 * throb);
    col += deep * halo * 0.6;
    alpha = clamp(alpha + halo * 0.7, 0.0, 1.0);

    // "beatcount" turns the colours a step on each bar.
    col = mix(col, col.gbr, 0.15 * step(0.5, mod(beatcount, 8.0) - 3.5) + 0.3 * oksennus);
    col *= 0.85 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e) + 0.0001 * time;
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.8));
    gl_FragColor = vec4(col, alpha);
}
