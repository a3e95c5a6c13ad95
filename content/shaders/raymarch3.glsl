#version 120
// Field of strobing geometry: an endless grid of floating shapes over a dark,
// glossy floor, flown over low and fast. Each shape lights up on beats by its
// own chance, so the field strobes in patterns that change with every beat;
// the horizon fades out (low alpha) into the background. The short states
// that show it each pick their own shapes, height and colours.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash1(float n) { return fract(sin(n) * 43758.5453123); }
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453123); }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

float sdBox(vec3 p, vec3 b) {
    vec3 q = abs(p) - b;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}

const float CELL = 2.0;
float shapeKind = 0.0;  // which family of shapes the state shows
float T = 0.0;

// The shape of one cell, in cell coordinates.
float shape(vec3 q, vec2 id) {
    float h = hash2(id);
    float bob = 0.25 * sin(T * 1.7 + h * 6.2831);
    q.y -= 0.75 + bob;
    q.xz = rot(T * (0.6 + h) + h * 3.0) * q.xz;
    q.xy = rot(0.5 * sin(T + h * 4.0)) * q.xy;
    float size = 0.32 + 0.18 * h;
    float k = fract(shapeKind + h * 0.999);
    if (k < 0.34) return sdBox(q, vec3(size)) - 0.03;
    if (k < 0.67) {
        vec3 a = abs(q);
        return (a.x + a.y + a.z - size * 1.6) * 0.57735;
    }
    vec2 t = vec2(length(q.xz) - size, q.y);
    return length(t) - size * 0.35;
}

// x: distance, y: material (0 floor, 1 shape), zw: the cell of the shape
vec4 map(vec3 p) {
    vec2 id = floor(p.xz / CELL);
    vec3 q = p;
    q.xz = mod(p.xz, CELL) - CELL * 0.5;
    float d = shape(q, id);
    float floorD = p.y;
    if (floorD < d) return vec4(floorD, 0.0, id);
    return vec4(d, 1.0, id);
}

float mapD(vec3 p) { return map(p).x; }

vec3 normalAt(vec3 p) {
    vec2 h = vec2(0.002, -0.002);
    return normalize(h.xyy * mapD(p + h.xyy) + h.yyx * mapD(p + h.yyx) + h.yxy * mapD(p + h.yxy) +
                     h.xxx * mapD(p + h.xxx));
}

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.03;
    for (int i = 0; i < 16; i++) {
        float h = mapD(ro + rd * t);
        res = min(res, 8.0 * h / t);
        t += clamp(h, 0.05, 0.5);
        if (res < 0.01 || t > 6.0) break;
    }
    return clamp(res, 0.0, 1.0);
}

// How brightly the shape of a cell flashes now: some cells on each beat,
// a new choice of cells on the next.
float strobe(vec2 id, float beatPulse) {
    float pick = hash2(id + vec2(beatcount * 1.37, time * 0.21));
    float on = step(0.7, pick);
    return on * (0.3 + 2.8 * beatPulse) + 0.02;
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    T = timenotick;
    shapeKind = hash1(s * 4.3 + 0.4);
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);

    float height = 1.6 + 1.4 * hash1(s * 1.7 + 0.2);
    float heading = (hash1(s * 2.9) - 0.5) * 1.2;
    vec2 dir = vec2(sin(heading), cos(heading));
    vec3 ro = vec3(0.0, height, 0.0);
    ro.xz += dir * T * 5.0 + vec2(0.3, 0.7);
    vec3 ta = ro + vec3(dir.x * 4.0, -height * 0.7, dir.y * 4.0);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    uv = rot(0.15 * sin(T * 0.5 + s)) * uv;
    uv += oksennus * 0.05 * vec2(sin(uv.y * 7.0 + T * 4.0), 0.0);
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.5 * fw);

    float t = 0.0;
    vec4 hit = vec4(-1.0);
    float glow = 0.0;
    for (int i = 0; i < 80; i++) {
        vec3 p = ro + rd * t;
        vec4 d = map(p);
        if (d.y > 0.5) glow += strobe(d.zw, beatPulse) * 0.05 / (0.05 + d.x * d.x * 8.0) * min(d.x, 0.3);
        if (d.x < 0.001 * t) {
            hit = vec4(t, d.yzw);
            break;
        }
        // Shapes are repeated per cell: short steps keep the ray from
        // skipping into the next cell's shape.
        t += min(d.x * 0.9, CELL * 0.45);
        if (t > 45.0) break;
    }

    vec3 tint = gl_Color.rgb;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.29));
    vec3 lightDir = normalize(vec3(0.5, 0.8, 0.3));
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        vec3 n = normalAt(p);
        float sh = softShadow(p + n * 0.01, lightDir);
        float dif = max(dot(n, lightDir), 0.0) * sh;
        float fres = pow(1.0 - max(dot(n, -rd), 0.0), 4.0);
        if (hit.y < 0.5) {
            // Glossy floor with the grid image, lit by the shapes above.
            vec3 detail = texture2D(tex, p.xz * 0.125).rgb;
            vec2 id = floor(p.xz / CELL);
            vec2 f = mod(p.xz, CELL) - CELL * 0.5;
            float under = strobe(id, beatPulse) * exp(-dot(f, f) * 2.0);
            col = vec3(0.01, 0.01, 0.015) + detail * 0.05 * tint + tint * dif * 0.04;
            col += mix(tint, hue, 0.5) * under * 0.35;
            col += tint * fres * 0.15;
        } else {
            float flash = strobe(hit.zw, beatPulse);
            vec3 emit = mix(tint, hue, hash2(hit.zw) * 0.6) * flash;
            col = vec3(0.035) * (0.2 + dif) + emit * 1.4 + tint * fres * 0.2 +
                  vec3(1.0) * pow(max(dot(reflect(rd, n), lightDir), 0.0), 30.0) * sh * 0.8;
        }
        float fog = 1.0 - exp(-0.004 * hit.x * hit.x);
        col = mix(col, tint * 0.03, fog);
        alpha = 1.0 - smoothstep(0.25, 0.85, fog);
    }
    col += tint * glow * (0.6 + level);
    alpha = clamp(alpha + glow * 0.3, 0.0, 1.0);

    col *= 0.85 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e);
    col = mix(col, col.grb, 0.3 * oksennus);
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.6));
    gl_FragColor = vec4(col, alpha);
}
