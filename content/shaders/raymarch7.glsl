#version 120
// Terrain flight in fog: low over ridged mountains at dusk, fog lying in the
// valleys, a low sun raking across the slopes with soft shadows, lights
// glimmering along the valley floors in time with the music. The sky is left
// empty (alpha zero), so the background becomes the sky, and the far ridges
// dissolve into it. Each state flies its own course under its own sun.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;

float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453123); }
float hash1(float n) { return fract(sin(n) * 43758.5453123); }

float noise2(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1.0, 0.0)), u.x), mix(hash2(i + vec2(0.0, 1.0)), hash2(i + vec2(1.0, 1.0)), u.x),
               u.y);
}

const mat2 OCT = mat2(1.6, 1.2, -1.2, 1.6);

// Rolling ranges with sharp crests: the broad shape smooth, the finer
// octaves ridged.
float terrain(vec2 p, int octaves) {
    float h = noise2(p) * 1.2;
    float a = 0.5;
    p = OCT * p;
    for (int i = 1; i < 6; i++) {
        if (i >= octaves) break;
        float n = 1.0 - abs(noise2(p) * 2.0 - 1.0);
        h += a * n * n;
        a *= 0.42;
        p = OCT * p;
    }
    return h * 1.5 - 1.0;
}

float heightAt(vec2 xz, int octaves) { return terrain(xz * 0.11, octaves) * 1.7; }

float softShadow(vec3 ro, vec3 rd) {
    float res = 1.0;
    float t = 0.2;
    for (int i = 0; i < 12; i++) {
        vec3 p = ro + rd * t;
        float h = p.y - heightAt(p.xz, 3);
        res = min(res, 6.0 * h / t);
        t += clamp(h, 0.3, 1.5);
        if (res < 0.01 || t > 14.0) break;
    }
    return clamp(res, 0.0, 1.0);
}

void main() {
    vec2 uv = (gl_FragCoord.xy / vec2(scrw, scrh)) * 2.0 - 1.0;
    uv.x *= scrw / scrh;

    float s = curstate;
    float T = timenotick;
    float beatPulse = beat * beat;
    float level = clamp(analyzer * 0.5, 0.0, 1.5);

    // Fly along a winding course, above the ground under the camera.
    float course = hash1(s * 1.9) * 40.0;
    float z = T * 3.2 + course;
    vec3 ro = vec3(6.0 * sin(z * 0.05) + course, 0.0, z);
    float ground = max(max(heightAt(ro.xz, 4), heightAt(ro.xz + vec2(0.0, 3.0), 4)), heightAt(ro.xz + vec2(0.0, 6.0), 4));
    ro.y = max(ground, 0.2) + 1.1 + 0.3 * sin(T * 0.3);
    vec3 ta = vec3(6.0 * sin((z + 4.0) * 0.05) + course, ro.y - 0.9, z + 4.0);
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    float bank = 0.25 * cos(z * 0.05) + 0.05 * sin(time * 0.5);
    uv = mat2(cos(bank), sin(bank), -sin(bank), cos(bank)) * uv;
    uv.y += oksennus * 0.04 * sin(uv.x * 4.0 + T * 3.0);
    vec3 rd = normalize(uv.x * rt + uv.y * up + 1.5 * fw);

    // March the heightfield with steps scaled to the height above it.
    // Far away, fewer octaves: the detail would be lost in the fog anyway.
    float t = 0.1;
    float hitT = -1.0;
    for (int i = 0; i < 90; i++) {
        vec3 p = ro + rd * t;
        float h = p.y - heightAt(p.xz, t < 18.0 ? 4 : 3);
        if (h < 0.002 * t) {
            hitT = t;
            break;
        }
        t += max(h * 0.5, 0.01 * t);
        // Above the highest peak and climbing: nothing more to hit.
        if (t > 60.0 || (p.y > 3.5 && rd.y > 0.0)) break;
    }

    vec3 tint = gl_Color.rgb;
    float sunTurn = hash1(s * 3.1) * 6.2831;
    vec3 sunDir = normalize(vec3(cos(sunTurn), 0.35, sin(sunTurn)));
    vec3 sunColour = mix(vec3(1.0, 0.78, 0.55), tint, 0.3) * 3.2;
    vec3 fogColour = mix(tint * 0.45, vec3(0.55, 0.5, 0.6), 0.35);
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    if (hitT > 0.0) {
        vec3 p = ro + rd * hitT;
        float eps = 0.02 + 0.002 * hitT;
        float hc = heightAt(p.xz, 5);
        vec3 n = normalize(vec3(hc - heightAt(p.xz + vec2(eps, 0.0), 5), eps, hc - heightAt(p.xz + vec2(0.0, eps), 5)));
        float sh = softShadow(p + n * 0.05, sunDir);
        float dif = max(dot(n, sunDir), 0.0) * sh;
        float sky = 0.5 + 0.5 * n.y;
        // Rock on the steep parts, a mossy tone on the flats, the detail
        // image as fine texture.
        vec3 detail = texture2D(tex, p.xz * 0.15).rgb;
        vec3 rock = vec3(0.2, 0.18, 0.17) * (0.7 + 0.6 * detail);
        vec3 flat = mix(vec3(0.1, 0.12, 0.08), tint * 0.2, 0.4);
        vec3 albedo = mix(rock, flat, smoothstep(0.6, 0.9, n.y));
        // Valley floors: hollows cradle light that pulses on the beat.
        float hollow = smoothstep(-0.6, -1.4, p.y);
        float ao = clamp(0.4 + 0.6 * smoothstep(-1.6, 0.8, p.y), 0.0, 1.0);
        col = albedo * (sunColour * dif + fogColour * sky * 0.4 * ao);
        col += tint * hollow * (0.3 + 1.2 * beatPulse + 0.4 * level) * (0.6 + 0.4 * noise2(p.xz * 2.0 + T));
        // Fog: by distance, and thicker low down.
        float fogAmount = 1.0 - exp(-0.0009 * hitT * hitT - 0.02 * hitT * smoothstep(0.5, -1.2, p.y));
        col = mix(col, fogColour, fogAmount);
        alpha = 1.0 - 0.15 * smoothstep(0.6, 1.0, fogAmount);
    }
    // The sky: haze near the horizon, thinning upwards, so the background
    // shows through as the sky; and the sun's glare.
    float glare = pow(max(dot(rd, sunDir), 0.0), 8.0);
    if (hitT < 0.0) {
        float haze = exp(-max(rd.y, 0.0) * 6.0);
        col = fogColour * haze;
        alpha = 0.85 * haze;
    }
    col += sunColour * glare * 0.25 * (hitT > 0.0 ? 0.3 : 1.0);
    alpha = clamp(alpha + glare * 0.35, 0.0, 1.0);

    col *= 0.85 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0) + 0.001 * float(e) +
           0.05 * (1.0 - step(0.5, mod(beatcount, 4.0))) * beatPulse;
    col = mix(col, col.brg, 0.25 * oksennus);
    col = col / (1.0 + dot(col, vec3(0.3, 0.5, 0.2)));
    col = pow(clamp(col, 0.0, 1.0), vec3(0.7));
    gl_FragColor = vec4(col, alpha);
}
