#version 120
// A scene program of typical cost for m3917-bench-frame --program: the work
// the show's own scenes do per pixel, in a plain form. A field of twisted,
// rippled pillars blended into a floor, marched up to 128 shortened steps,
// with a tetrahedral normal (4 taps), a 32-step soft shadow, a 5-tap ambient
// occlusion, one texture read and a fog that sets the alpha. Nothing here is tuned to a
// scene of the show; it is a yardstick to hold them against.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float sdBox(vec3 p, vec3 b, float r) {
    vec3 q = abs(p) - b;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0) - r;
}

// x: distance, y: material (0 floor, 1 pillar, 2 orb)
float smin(float a, float b, float k) {
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

vec2 map(vec3 p) {
    float floorDist = p.y + 1.0 + 0.03 * sin(p.x * 3.0) * sin(p.z * 3.0);
    vec3 cell = p;
    cell.xz = mod(p.xz + 2.0, 4.0) - 2.0;
    float a = cell.y * 0.8 + 0.3 * sin(timenotick);
    cell.xz = mat2(cos(a), sin(a), -sin(a), cos(a)) * cell.xz;
    float pillar = sdBox(cell - vec3(0.0, 0.2, 0.0), vec3(0.35, 1.2, 0.35), 0.12);
    pillar += 0.02 * sin(cell.y * 12.0 + time);
    pillar = smin(pillar, floorDist, 0.3);
    float orb = length(p - vec3(sin(timenotick) * 1.5, 0.3 + 0.2 * beat, 6.0 + time * 2.0)) - 0.5;
    vec2 d = vec2(pillar, p.y < -0.8 ? 0.0 : 1.0);
    if (orb < d.x) d = vec2(orb, 2.0);
    return d;
}

vec3 normalAt(vec3 p) {
    const vec2 k = vec2(1.0, -1.0) * 0.0015;
    return normalize(k.xyy * map(p + k.xyy).x + k.yyx * map(p + k.yyx).x + k.yxy * map(p + k.yxy).x +
                     k.xxx * map(p + k.xxx).x);
}

float softShadow(vec3 ro, vec3 rd, float far) {
    float light = 1.0;
    float t = 0.02;
    for (int i = 0; i < 32; i++) {
        float h = map(ro + rd * t).x;
        light = min(light, 8.0 * h / t);
        t += clamp(h, 0.02, 0.4);
        if (light < 0.005 || t > far) break;
    }
    return clamp(light, 0.0, 1.0);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occlusion = 0.0;
    for (int i = 1; i <= 5; i++) {
        float h = 0.08 * float(i);
        occlusion += (h - map(p + n * h).x) / float(i);
    }
    return clamp(1.0 - 2.0 * occlusion, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy - 0.5 * vec2(scrw, scrh)) / scrh;
    vec3 ro = vec3(0.0, 0.4, time * 2.0);
    vec3 rd = normalize(vec3(uv, 1.4));

    vec2 hit = vec2(-1.0, 0.0);
    float t = 0.0;
    for (int i = 0; i < 128; i++) {
        vec2 d = map(ro + rd * t);
        if (d.x < 0.001 * t) {
            hit = vec2(t, d.y);
            break;
        }
        t += d.x * 0.8;   // the ripples make the distance a little optimistic
        if (t > 40.0) break;
    }

    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        vec3 n = normalAt(p);
        vec3 lampPos = ro + vec3(1.5, 2.0, 3.0);
        vec3 toLamp = lampPos - p;
        float lampDist = length(toLamp);
        vec3 l = toLamp / lampDist;
        float shadow = softShadow(p + n * 0.01, l, lampDist);
        float ao = ambientOcclusion(p, n);
        vec3 detail = texture2D(tex, p.xz * 0.25 + p.y * 0.1).rgb;
        vec3 albedo = hit.y < 0.5 ? vec3(0.2) * (0.5 + detail) : hit.y < 1.5 ? vec3(0.3, 0.32, 0.4) : vec3(1.0, 0.6, 0.3);
        float diffuse = max(dot(n, l), 0.0) * shadow;
        float shine = pow(max(dot(reflect(rd, n), l), 0.0), 32.0) * shadow;
        col = albedo * (diffuse * gl_Color.rgb * 1.5 + 0.08 * ao) + shine * 0.4;
        float fog = 1.0 - exp(-0.004 * hit.x * hit.x);
        col = mix(col, vec3(0.02, 0.02, 0.03), fog);
        alpha = 1.0 - smoothstep(0.5, 0.95, fog);
    }
    col *= 0.9 + 0.1 * analyzer + 0.001 * (state + curstate + alkuanalyzeri + beatcount + oksennus + float(e));
    col = col / (1.0 + col);
    gl_FragColor = vec4(pow(clamp(col, 0.0, 1.0), vec3(0.7)), alpha);
}
