// Twisted pillars: a hall of square columns, each wound around its own axis,
// standing on a polished floor and rising into darkness. A white-hot orb
// drifts between them, lights the hall with long soft shadows, glows in the
// haze and mirrors in the floor; it flares on the beat, hardest on the
// downbeat. Each state takes one of four ways through the hall (down an
// aisle, looking up from the floor, across the rows, around a crossing) and
// winds and dresses the columns its own way; the camera strides on the beat,
// jolts up on the downbeat, pushes in on loud beats and moves to another side
// each phrase. Above, the columns fade out (low alpha) into the background.
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

const float CELL = 3.2;
const float PILLAR_R = 0.62; // the column's section fits in this radius
const float FAR = 40.0;
float twist = 0.8;
float T = 0.0;
vec3 orbPos = vec3(0.0);
const float ORB_R = 0.36;

// The twisted column of one cell (id), at q relative to its axis.
float pillar(vec3 q, vec2 id)
{
    float h = hash2(id);
    float rate = twist * (0.75 + 0.5 * h);
    // Winding by `rate` radians per unit height moves a point at radius r by
    // rate * r sideways per unit up: dividing by that stretch keeps the
    // distance a bound (the chamfered section reaches no further out than r).
    float stretch = sqrt(1.0 + rate * rate * dot(q.xz, q.xz));
    q.xz = rot(q.y * rate + h * 6.2831) * q.xz;
    vec2 b = abs(q.xz) - vec2(0.4);
    float d = length(max(b, 0.0)) + min(max(b.x, b.y), 0.0) - 0.08;
    // A chamfer along each winding edge, a true distance like the box.
    d = max(d, (abs(q.x) + abs(q.z) - 0.78) * 0.7071);
    return d / stretch;
}

// x: distance, y: material (0 floor, 1 pillar, 2 orb), z: distance to the
// real surfaces only (without the cell-border term).
// The hall without the orb: columns (with the cell-border bound) and floor.
float hallD(vec3 p)
{
    vec2 id = floor(p.xz / CELL + 0.5);
    vec3 q = p;
    q.xz -= id * CELL;
    // Columns of the other cells lie at least this far away.
    float border = CELL * 0.5 - max(abs(q.x), abs(q.z)) + (CELL * 0.5 - PILLAR_R);
    return min(min(pillar(q, id), border), p.y);
}

vec3 map(vec3 p)
{
    vec2 id = floor(p.xz / CELL + 0.5);
    vec3 q = p;
    q.xz -= id * CELL;
    float col = pillar(q, id);
    // Columns of the other cells lie at least this far away.
    float border = CELL * 0.5 - max(abs(q.x), abs(q.z)) + (CELL * 0.5 - PILLAR_R);
    float orb = length(p - orbPos) - ORB_R;
    vec3 res = vec3(min(col, border), 1.0, col);
    if (p.y < res.x)
        res = vec3(p.y, 0.0, p.y);
    if (orb < res.x)
        res = vec3(orb, 2.0, orb);
    res.z = min(res.z, min(p.y, orb));
    return res;
}

float surfaceD(vec3 p)
{
    return map(p).z;
}

vec3 normalAt(vec3 p, float eps)
{
    vec2 h = vec2(eps, -eps);
    return tetrahedronNormal(surfaceD, p, h);
}

// Shadows towards the orb, from the hall alone (the orb does not shadow,
// and a ray that stopped where the orb came nearest than any column would
// miss the columns beyond that point). The penumbra is taken from the safe
// distance, which changes smoothly from cell to cell; its border term is no
// occluder within the distances the orb lights, as it never falls below
// CELL / 2 - PILLAR_R.
float softShadow(vec3 ro, vec3 rd, float maxT)
{
    float res = 1.0;
    float t = 0.05;
    float previous = 1e10;
    for (int i = 0; i < 40; i++) {
        float h = hallD(ro + rd * t);
        res = min(res, penumbra(h, previous, t, 7.0, 1e-4));
        previous = h;
        // Enough steps to reach the orb within the loop: a ray cut short by
        // the loop's end draws a terrace in the shading. The least step grows
        // only slowly, as one longer than the distance can pass through a
        // column's thin edge and saw the shadow's outline.
        t += clamp(h, 0.02 + 0.01 * t, 1.2);
        if (res < 0.005 || t > maxT - ORB_R)
            break;
    }
    return softEdge(res);
}

float ambientOcclusion(vec3 p, vec3 n)
{
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.15 * float(i);
        occ += w * (h - surfaceD(p + n * h));
        w *= 0.6;
    }
    return clamp(1.0 - 1.3 * occ, 0.0, 1.0);
}

// Distance along the ray to the orb's surface, or -1.
float hitOrb(vec3 o, vec3 d)
{
    vec3 oc = o - orbPos;
    float b = dot(oc, d);
    float c = dot(oc, oc) - ORB_R * ORB_R;
    float h = b * b - c;
    return h < 0.0 ? -1.0 : -b - sqrt(h);
}

// The orb's halo along a ray segment of length tMax: the closest approach,
// turned into a soft glow with a tight core and a wide haze.
float orbHalo(vec3 o, vec3 d, float tMax)
{
    float along = clamp(dot(orbPos - o, d), 0.0, tMax);
    // No brighter over the orb's face than at its rim: the orb draws its own
    // light there, and a glow that peaked in the middle turned it into a
    // white disc.
    float miss = max(length(o + d * along - orbPos), ORB_R);
    return 0.03 / (0.01 + miss * miss) + 0.4 * exp(-5.0 * miss) + 0.02 * exp(-1.2 * miss);
}

void main()
{
    vec2 uv = screenUv(gl_FragCoord.xy);

    float s = curstate;
    T = timenotick;
    float beatPulse = beatFlash();
    float level = musicLevel();
    twist = 0.35 + 0.9 * hash1(s * 2.1 + 0.3) + 0.25 * oksennus * sin(T * 0.7);

    // Music time in beats, continuous.
    float bt = beatcount + 1.0 - beat;
    float beatIn = fract(bt);
    float downbeat = 1.0 - step(0.5, mod(floor(bt), 4.0));
    // A stride on every beat: quick, then settling.
    float stride = floor(bt) + 1.0 - pow(1.0 - beatIn, 3.0);
    // Each phrase (16 beats) takes another side of the aisle and another
    // angle, eased over its last beat.
    float phrase = floor(bt / 16.0);
    float turn = smoothstep(15.0, 16.0, mod(bt, 16.0));
    float sideA = hash1(phrase * 1.3 + s * 3.3) - 0.5;
    float sideB = hash1((phrase + 1.0) * 1.3 + s * 3.3) - 0.5;
    float side = mix(sideA, sideB, turn);

    // Four ways through the hall, one per state: down an aisle, looking up
    // from the floor, across the rows, around a crossing.
    float mode = mod(floor(s * 1.19), 4.0);
    float travel = T * 0.9 + stride * 0.45 + s * 11.0;
    // The downbeat kicks the camera up a little.
    float jolt = kickEnvelope(beatIn);
    float kick = downbeat * jolt * 0.08;
    float lane = CELL * 0.5;
    vec3 ro;
    vec3 ta;
    if (mode < 0.5) {
        ro = vec3(lane + side * 1.1, 1.2 + 0.3 * sin(T * 0.4) + kick, travel);
        orbPos = vec3(lane + 0.8 * sin(T * 0.9 + s), 1.4 + 0.5 * sin(T * 1.3), travel + 3.5 + 1.2 * sin(T * 0.6));
        ta = vec3(lane + side * 0.6, 1.5, travel + 5.0);
    } else if (mode < 1.5) {
        ro = vec3(lane + side * 0.9, 0.35 + kick, travel * 0.6);
        orbPos = vec3(lane + 0.5 * sin(T * 0.7 + s), 3.2 + 0.6 * sin(T * 1.1), ro.z + 2.2);
        ta = vec3(lane - side * 0.8, 4.5, ro.z + 2.4);
    } else if (mode < 2.5) {
        ro = vec3(travel, 1.0 + 0.6 * hash1(s) + kick, lane + side * 0.9);
        orbPos = vec3(travel + 3.5 + 0.6 * sin(T * 0.6), 1.4 + 0.4 * sin(T * 1.3), lane + 0.4 * sin(T * 0.9 + s));
        ta = vec3(travel + 3.0, 1.3, lane + 1.8 + side);
    } else {
        vec2 c = vec2(lane, lane + CELL * floor(s));
        float around = (T * 0.35 + stride * 0.12) * sign(hash1(s * 1.7) - 0.5) + s;
        ro = vec3(c.x + 1.45 * cos(around), 0.7 + 0.4 * sin(T * 0.5) + kick, c.y + 1.45 * sin(around));
        orbPos = vec3(c.x, 1.2 + 0.3 * sin(T * 1.3), c.y);
        // Look ahead along the circle, the orb off to one side of the frame.
        ta = mix(vec3(c.x, 1.1 + 0.5 * side, c.y) +
                     1.2 * vec3(-sin(around), 0.0, cos(around)) * sign(hash1(s * 1.7) - 0.5),
                 orbPos, 0.4);
    }
    vec3 fw = normalize(ta - ro);
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    float roll = 0.08 * sin(T * 0.3 + s) * (0.5 + hash1(s * 6.1)) + downbeat * jolt * 0.04;
    vec3 r2 = rt * cos(roll) + up * sin(roll);
    up = cross(fw, r2);
    rt = r2;
    // Loud beats push in (a longer lens for a moment).
    float focal = 1.3 + 0.3 * smoothstep(0.4, 1.2, level) * jolt;
    uv += oksennus * 0.03 * vec2(sin(uv.y * 4.0 + T * 2.0), 0.0);
    vec3 rd = normalize(uv.x * rt + uv.y * up + focal * fw);

    float t = 0.0;
    vec3 hit = vec3(-1.0);
    for (int i = 0; i < 110; i++) {
        vec3 p = ro + rd * t;
        vec3 d = map(p);
        if (d.x < 0.0008 * t) {
            hit = vec3(t, d.y, 0.0);
            break;
        }
        t += d.x;
        if (t > FAR || p.y > 12.0)
            break;
    }
    // Out of steps beside a surface (grazing along a column): a hit.
    if (hit.x < 0.0 && t < FAR) {
        vec3 d = map(ro + rd * t);
        if (d.z < 0.004 * t)
            hit = vec3(t, d.y, 0.0);
    }
    // Refine: two more steps by the real distance, so the shading point
    // sits on the surface and not up to the threshold above it.
    if (hit.x > 0.0 && hit.y < 1.5) {
        hit.x += map(ro + rd * hit.x).z;
        hit.x += map(ro + rd * hit.x).z;
    }

    vec3 tint = gl_Color.rgb;
    float flare = 1.5 + (1.2 + 1.8 * downbeat) * beatPulse + 0.8 * level;
    vec3 orbColour = mix(vec3(1.0, 0.86, 0.65), tint, 0.3 + 0.3 * hash1(s * 9.3)) * flare;
    vec3 stone = mix(vec3(0.42, 0.39, 0.35), vec3(0.07, 0.075, 0.085), step(0.5, hash1(s * 2.7 + 0.9)));
    float fogDensity = 0.0015 + 0.003 * hash1(s * 3.9);
    vec3 fogColour = tint * 0.02;
    vec3 col = vec3(0.0);
    float alpha = 0.0;
    float tEnd = hit.x > 0.0 ? hit.x : FAR;
    if (hit.x > 0.0) {
        vec3 p = ro + rd * hit.x;
        if (hit.y > 1.5) {
            // The orb: hot at its heart, its own colour at the rim, with slow
            // currents of brighter and darker light across it. The heart is
            // kept within the tone curve's shoulder and the white part small,
            // so the orb grades from rim to core instead of standing as a
            // flat white disc.
            vec3 n = normalize(p - orbPos);
            float facing = max(dot(n, -rd), 0.0);
            float churn = sin(n.x * 6.0 + T * 1.3) + sin(n.y * 7.0 - T * 0.9 + n.z * 3.0) + sin(n.z * 6.5 + T * 1.1);
            col = mix(orbColour * 0.45, vec3(0.8) * flare, 0.8 * pow(facing, 2.0)) * (0.84 + 0.14 * churn);
        } else {
            vec3 n = normalAt(p, 0.0005 + 0.0004 * hit.x);
            vec3 toOrb = orbPos - p;
            float dist = length(toOrb);
            vec3 l = toOrb / dist;
            float sh = softShadow(p + n * 0.02, l, dist);
            float ao = ambientOcclusion(p, n);
            float fall = 1.0 / (1.0 + 0.25 * dist * dist);
            float dif = max(dot(n, l), 0.0) * sh * fall;
            vec3 hv = normalize(l - rd);
            float fres = pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
            // Dim cool light from high above, so the unlit sides keep a shape.
            float fill = (0.5 + 0.5 * n.y) * ao;
            if (hit.y < 0.5) {
                // Polished dark floor, the detail image as its grain (grey
                // only), the orb mirrored in it.
                float grain = dot(texture2D(tex, p.xz * 0.18, 1.5).rgb, vec3(0.333));
                vec3 albedo = vec3(0.022, 0.022, 0.026) * (0.85 + 0.3 * grain);
                col = albedo * (orbColour * dif * 3.0 + tint * 0.08 * fill);
                col += orbColour * pow(max(dot(n, hv), 0.0), 60.0) * sh * fall * 0.8;
                vec3 rr = reflect(rd, n);
                float mirror = mix(0.15, 0.8, fres) * (1.0 - 0.25 * grain);
                float tr = hitOrb(p, rr);
                if (tr > 0.0)
                    col += orbColour * 2.0 * mirror * softShadow(p + n * 0.02, rr, tr + ORB_R);
                else
                    col += orbColour * orbHalo(p, rr, 20.0) * 0.25 * mirror;
            } else {
                // Stone columns: the key from the orb, a sheen, the fill. The
                // stone carries the detail image's light and dark (grey only,
                // blurred so a grid image draws no lines) and is darker at
                // the foot, where the damp of the floor climbs it.
                float grain = dot(texture2D(tex, vec2(p.x + p.z, p.y) * 0.35, 4.0).rgb, vec3(0.333));
                vec3 albedo = stone * (0.85 + 0.25 * grain) * mix(0.55, 1.0, smoothstep(0.0, 1.6, p.y));
                col = albedo * (orbColour * dif + tint * 0.06 * fill + vec3(0.6, 0.7, 0.9) * 0.02 * fill);
                col += orbColour * pow(max(dot(n, hv), 0.0), 40.0) * sh * fall * 0.6;
                col += orbColour * fres * 0.05 * ao * fall;
            }
        }
        // Fog thickens with distance; up high the hall fades away.
        float fog = 1.0 - exp(-fogDensity * hit.x * hit.x);
        float high = smoothstep(3.5, 10.0, p.y);
        col = mix(col, fogColour, max(fog, high));
        alpha = 1.0 - smoothstep(0.4, 1.0, max(fog, high));
    }
    // The orb's light in the haze between the camera and what the ray meets.
    vec3 halo = orbColour * orbHalo(ro, rd, tEnd) * 0.85;

    float grade = 1.2 + 0.15 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0);
    col = mix(col, col.bgr, 0.3 * oksennus) * grade + 0.0001 * fract(time);
    halo = mix(halo, halo.bgr, 0.3 * oksennus) * grade;
    gl_FragColor = finish(col, alpha, halo);
}
