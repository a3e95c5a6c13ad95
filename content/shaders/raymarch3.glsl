// Field of strobing geometry: an endless grid of floating shapes over a floor
// of polished dark stone slabs (one per cell, each with its own polish) that
// mirrors them, flown over along a free lane of the grid. Some shapes are lamps
// that light up on beats by their own chance, glow into the air and light the
// floor under them; the rest are dark polished metal under a key light whose
// soft shadows ground them. The camera surges on every beat, rolls on the
// downbeat, pushes in on loud beats and turns to a new heading every phrase.
// Round the horizon the field stands in a haze of its own; the background
// shows high above it and beyond the far floor. Each short state
// that shows it picks its own shapes, flight height (skimming the floor,
// gliding among the shapes or high above), heading, light and colours.
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

float sdBox(vec3 p, vec3 b) {
    vec3 q = abs(p) - b;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}

const float CELL = 2.2;
// Every shape stays inside a ball of this radius around its cell's centre
// (largest box half-diagonal plus rounding), so a point is at least
// CELL / 2 - SHAPE_R from any shape of a neighbouring cell.
const float SHAPE_R = 0.8;
// Highest point a shape reaches: its centre's lift (0.95 + 0.25) plus SHAPE_R.
const float SHAPE_TOP = 2.05;
const float FAR = 27.0;  // past it the fog has hidden everything
float shapeKind = 0.0;  // which family of shapes the state shows
float lampShare = 0.3;  // how many of the shapes are lamps
float T = 0.0;
float beatPulse = 0.0;
mat2 tilt = mat2(1.0);

// What a cell's shape is and how it is placed now: worked out when the
// evaluation moves into another cell and kept for the steps after it, since
// a ray takes many steps inside one cell.
vec2 cellId = vec2(1e5);
mat2 cellSpin = mat2(1.0);
float cellLift = 0.0;
float cellSize = 0.0;
float cellKind = 0.0;

void enterCell(vec2 id) {
    cellId = id;
    float h = fastHash2(id);
    cellLift = 0.95 + 0.25 * sin(T * 1.7 + h * 6.2831);
    cellSpin = rot(T * (0.6 + h) + h * 3.0);
    cellSize = 0.28 + 0.14 * h;
    cellKind = fract(shapeKind + h * 0.999);
}

// The shape of one cell, in cell coordinates. The camera's lane (cells with
// id.x == 0) is kept free so that nothing ever passes through the lens.
float shape(vec3 q, vec2 id) {
    if (abs(id.x) < 0.5) return 1e3;
    if (any(notEqual(id, cellId))) enterCell(id);
    q.y -= cellLift;
    // A spin of its own, then the tilt that the whole field shares.
    q.xz = cellSpin * q.xz;
    q.xy = tilt * q.xy;
    float size = cellSize;
    if (cellKind < 0.34) return sdBox(q, vec3(size)) - 0.04;
    if (cellKind < 0.67) {
        // Octahedron: the plane distance scaled by 1/sqrt(3) is a true bound.
        vec3 a = abs(q);
        return (a.x + a.y + a.z - size * 1.6) * 0.57735 - 0.02;
    }
    vec2 t = vec2(length(q.xz) - size, q.y);
    return length(t) - size * 0.35;
}

// Only the nearest cell's shape is evaluated; the distance to the cell's
// border plus the margin bounds every other cell's shape, so the ray can
// never step over a neighbour's corner.
// x: distance, y: material (0 floor, 1 shape), z: distance to the cell's own
// shape alone
vec3 map(vec3 p) {
    vec2 id = floor(p.xz / CELL);
    vec3 q = p;
    q.xz = mod(p.xz, CELL) - CELL * 0.5;
    float own = shape(q, id);
    float border = CELL * 0.5 - max(abs(q.x), abs(q.z)) + (CELL * 0.5 - SHAPE_R);
    // Above the layer the shapes float in, its top is a bound as well: rays
    // over the field leave it in long steps.
    border = max(border, p.y - SHAPE_TOP);
    float d = min(own, border);
    if (p.y < d) return vec3(p.y, 0.0, own);
    return vec3(d, 1.0, own);
}

// The true surface only (no border term), for the normal.
float surfaceD(vec3 p) {
    vec2 id = floor(p.xz / CELL);
    vec3 q = p;
    q.xz = mod(p.xz, CELL) - CELL * 0.5;
    return min(shape(q, id), p.y);
}

vec3 normalAt(vec3 p, float eps) {
    vec2 h = vec2(eps, -eps);
    return tetrahedronNormal(surfaceD, p, h);
}

float ambientOcclusion(vec3 p, vec3 n) {
    float occ = 0.0;
    float w = 1.0;
    for (int i = 1; i <= 4; i++) {
        float h = 0.12 * float(i);
        occ += w * (h - surfaceD(p + n * h));
        w *= 0.6;
    }
    return clamp(1.0 - 1.6 * occ, 0.0, 1.0);
}

bool isLamp(vec2 id) { return fastHash2(id + 17.3) < lampShare; }

// How brightly a lamp shape flashes now: a new choice of lamps on every beat,
// a few always burning.
float strobe(vec2 id) {
    if (!isLamp(id)) return 0.0;
    float pick = fastHash2(id + vec2(beatcount * 1.37, 0.5));
    return 0.45 + step(0.55, pick) * (0.6 + 3.0 * beatPulse);
}

vec3 tint = vec3(1.0);
vec3 lampHue = vec3(1.0);
vec3 keyDir = vec3(0.0, 1.0, 0.0);
vec3 keyColour = vec3(1.0);
vec3 fogColour = vec3(0.0);
vec3 ro = vec3(0.0);
vec3 fw = vec3(0.0, 0.0, 1.0);
vec3 rt = vec3(1.0, 0.0, 0.0);
vec3 up = vec3(0.0, 1.0, 0.0);
float focal = 1.5;

// The key light's shadow at p: every shape is taken as the ball that holds
// most of it, and each ball's shadow is a soft disc whose edge widens with
// its distance from p (a penumbra). The shapes that can stand between p and
// the key are those of the 2 x 2 cells around where the key ray crosses the
// layer's middle; `own` (the cell of a shape being shaded) is left out, as a
// shape does not shadow itself this way.
float keyShadow(vec3 p, vec2 own) {
    vec2 c = p.xz + keyDir.xz * ((1.0 - p.y) / keyDir.y);
    vec2 base = floor(c / CELL - 0.5);
    float res = 1.0;
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            vec2 id = base + vec2(float(i), float(j));
            if (abs(id.x) < 0.5 || all(equal(id, own))) continue;
            float h = fastHash2(id);
            vec3 centre = vec3((id.x + 0.5) * CELL, 0.95 + 0.25 * sin(T * 1.7 + h * 6.2831), (id.y + 0.5) * CELL);
            float r = 0.28 + 0.14 * h;
            vec3 oc = centre - p;
            float along = dot(oc, keyDir);
            if (along <= 0.0) continue;
            float miss = length(oc - keyDir * along);
            res = min(res, smoothstep(r * 0.5, r * 1.2 + 0.12 * along, miss));
        }
    }
    return res;
}

vec3 lampColour(vec2 id) { return mix(lampHue, tint, fastHash2(id + 3.1) * 0.5) * strobe(id); }

// Light the emissive shapes throw on the floor point p, from the four
// nearest cells.
vec3 floorLampLight(vec3 p) {
    vec3 sum = vec3(0.0);
    vec2 base = floor(p.xz / CELL - 0.5);
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            vec2 id = base + vec2(float(i), float(j));
            if (abs(id.x) < 0.5 || !isLamp(id)) continue;
            vec2 c = (id + 0.5) * CELL;
            vec3 toL = vec3(c.x, 0.95, c.y) - p;
            float d2 = dot(toL, toL);
            // Every lamp outside the four cells is over CELL / 2 away along
            // the floor: each pool ends there, so none is cut off.
            float reach = clamp(1.0 - dot(toL.xz, toL.xz) / (0.25 * CELL * CELL), 0.0, 1.0);
            sum += lampColour(id) * (toL.y * inversesqrt(d2)) / (0.4 + d2 * 1.2) * reach * reach;
        }
    }
    return sum;
}

// Marches one ray; x: distance (or -1), y: material, zw: cell. glow gets the
// light that lamps scatter into the air the ray crosses, integrated over the
// steps by their length (so it does not band with the step count).
vec4 march(vec3 o, vec3 d, int steps, out vec3 glow) {
    float t = 0.02;
    glow = vec3(0.0);
    // The lamp colour of the cell the ray is in, worked out once per cell.
    vec2 cell = vec2(1e5);
    vec3 cellLamp = vec3(0.0);
    for (int i = 0; i < 90; i++) {
        if (i >= steps) break;
        vec3 p = o + d * t;
        vec3 m = map(p);
        if (m.x < 0.001 * t) return vec4(t, m.y, floor(p.xz / CELL));
        // Climbing above the shapes' layer: nothing more to meet.
        if (d.y > 0.0 && p.y > SHAPE_TOP) return vec4(-1.0);
        if (m.z < 1.2) {
            vec2 id = floor(p.xz / CELL);
            if (any(notEqual(id, cell))) {
                cell = id;
                cellLamp = lampColour(id);
            }
            // The fog dims the glow as it dims the lamps themselves.
            if (cellLamp.r + cellLamp.g + cellLamp.b > 0.0) glow += cellLamp * exp(-9.0 * m.z - 0.0032 * t * t) * m.x;
        }
        t += m.x;
        if (t > FAR) return vec4(-1.0);
    }
    // Out of steps close to a surface (grazing rays along a silhouette):
    // that is a hit, not the sky.
    // Only a ray that has come close to a real surface counts, not one
    // still stepping along a cell border.
    vec3 p = o + d * t;
    vec3 m = map(p);
    return min(m.z, p.y) < 0.004 * t ? vec4(t, m.y, floor(p.xz / CELL)) : vec4(-1.0);
}

// The colour of a shape of cell id at p (normal n, seen along rd), with the
// key light's shadow sh and occlusion ao. The floor's reflection calls it
// too, so a shape's mirror image is lit as the shape is; `blur` (0 .. 1)
// widens and dims the highlights there, as the polish blurs them (a sharp
// highlight in a moving mirror image only sparkles).
vec3 shapeColour(vec3 p, vec3 n, vec3 rd, vec2 id, float sh, float ao, float blur) {
    float lamp = strobe(id);
    float facing = max(dot(n, -rd), 0.0);
    if (lamp > 0.0) {
        // Lamps: hot white cores where they face the camera, coloured rims.
        vec3 c = lampColour(id);
        return c * (1.2 + 1.6 * facing) + vec3(1.0) * pow(facing, 3.0) * lamp * 2.5 * (1.0 - 0.6 * blur);
    }
    // Dark polished metal: a sharp white key highlight, the sky above, a
    // coloured rim and the lamps' light from the floor below.
    float dif = max(dot(n, keyDir), 0.0) * sh;
    vec3 hv = normalize(keyDir - rd);
    float fres = pow(1.0 - facing, 5.0);
    vec3 base = vec3(0.035, 0.036, 0.04);
    vec3 col = base * (0.25 + 1.5 * dif) * (0.4 + 0.6 * ao) + keyColour * 0.02 * (0.5 + 0.5 * n.y) * ao;
    col += keyColour * pow(max(dot(n, hv), 0.0), mix(60.0, 12.0, blur)) * sh * mix(3.0, 0.6, blur);
    col += mix(tint, lampHue, 0.5) * fres * 0.25 * ao;
    col += floorLampLight(p) * 0.15 * max(-n.y, 0.0);
    return col;
}

// The floor's slab under p: x how rough its polish is (0 mirror-like .. 1
// dull), y a tone of its own, z how dark the seam round it is here (filtered
// by the pixel's footprint on the floor, `w`, so that far seams fade out
// instead of crawling).
vec3 slab(vec3 p, float w) {
    vec2 id = floor(p.xz / CELL);
    vec2 f = abs(fract(p.xz / CELL) - 0.5) * CELL; // 0 at the middle, CELL / 2 at the seam
    float edge = CELL * 0.5 - max(f.x, f.y);
    float seam = (1.0 - smoothstep(0.015, 0.015 + 1.5 * w, edge)) * clamp(0.02 / w, 0.0, 1.0);
    vec3 detail = texture2D(tex, p.xz * 0.11 + id * 0.37).rgb;
    float veins = dot(detail, vec3(0.333));
    float rough = clamp(0.15 + 0.45 * fastHash2(id + 5.7) + 0.35 * (veins - 0.5), 0.05, 1.0);
    return vec3(rough, 0.7 + 0.6 * fastHash2(id + 9.1), seam);
}

// The colour of a surface point; `mirror` follows one bounce off the floor.
vec3 shade(vec3 p, vec3 rd, vec4 hit, bool mirror, out float fogAmount) {
    vec3 n = normalAt(p, 0.0008 * hit.x + 0.0006);
    bool lampHit = hit.y > 0.5 && strobe(hit.zw) > 0.0;
    float ao = lampHit ? 1.0 : ambientOcclusion(p, n);
    float facingKey = dot(n, keyDir);
    fogAmount = 1.0 - exp(-0.0032 * hit.x * hit.x);
    // Shadows only where the key light can fall and the fog has not already
    // swallowed the surface; lamps light themselves and need none.
    bool lit = facingKey > 0.0 && fogAmount < 0.85 && !lampHit;
    float sh = lit ? keyShadow(p, hit.y < 0.5 ? vec2(1e5) : hit.zw) : 0.0;
    if (hit.y > 0.5) return mix(shapeColour(p, n, rd, hit.zw, sh, ao, 0.0), fogColour, fogAmount);

    // Polished dark stone: each slab its own tone and polish, lit by the key
    // (a highlight that widens on the rougher slabs) and by the lamps above.
    // The pixel's footprint on the floor: its angle times the distance,
    // stretched as the view grazes the floor.
    float footprint = hit.x * 2.0 / (scrh * focal) / max(abs(rd.y), 0.05);
    vec3 sl = slab(p, footprint);
    float rough = sl.x;
    float dif = max(facingKey, 0.0) * sh;
    vec3 hv = normalize(keyDir - rd);
    float fres = pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
    // Nearly black: the stone shows by what it mirrors and by its highlights,
    // its own diffuse light kept faint (a flat grey otherwise).
    vec3 col = vec3(0.004, 0.004, 0.005) * sl.y * (0.3 + 0.7 * ao);
    col += keyColour * dif * 0.005 * sl.y;
    col += floorLampLight(p) * (0.2 + 0.25 * rough) * (0.6 + 0.4 * ao);
    float gloss = mix(1200.0, 80.0, rough);
    col += keyColour * pow(max(dot(n, hv), 0.0), gloss) * sh * min(gloss * 0.0015, 0.3);
    if (mirror && fogAmount < 0.75) {
        vec3 rr = reflect(rd, n);
        vec3 g;
        vec4 rh = march(p + n * 0.02, rr, 40, g);
        vec3 refl = fogColour * 0.5;
        if (rh.x > 0.0) {
            vec3 q = p + n * 0.02 + rr * rh.x;
            if (rh.y > 0.5) {
                vec3 rn = normalAt(q, 0.002);
                refl = shapeColour(q, rn, rr, rh.zw, keyShadow(q, rh.zw), 1.0, 1.0);
            } else {
                refl = floorLampLight(q) * 0.3;
            }
            // A far image is blurred by the polish: dimmer, and rougher slabs
            // dim it sooner.
            refl *= exp(-rh.x * (0.05 + 0.25 * rough));
            refl = mix(refl, fogColour, 1.0 - exp(-0.003 * rh.x * rh.x));
        }
        refl += g * 0.4;
        col += refl * mix(0.15, 0.7, fres) * (1.0 - 0.7 * rough);
    }
    col *= 1.0 - 0.8 * sl.z;
    return mix(col, fogColour, fogAmount);
}

vec4 render(vec2 frag, bool mirror) {
    vec2 uv = screenUv(frag);
    uv += oksennus * 0.04 * vec2(sin(uv.y * 5.0 + T * 3.0), 0.0);
    vec3 rd = normalize(uv.x * rt + uv.y * up + focal * fw);

    vec3 glow;
    vec4 hit = march(ro, rd, 90, glow);
    // Behind the field: a haze of the fog's colour, lit at the horizon and
    // opaque round it, so a shape seen against it never has a hard alpha
    // edge (the compositor's shadow, cast from the alpha, would outline it
    // on the sky). It fades out slowly to high above the horizon (a shape
    // seen up to 0.4 over it stands against half of it at least), and below
    // it when the camera looks down on far floor, where the background
    // takes over.
    float band = (1.0 - smoothstep(0.03, 0.75, rd.y)) * (1.0 - smoothstep(0.12, 0.3, -rd.y));
    vec3 col = fogColour * (1.0 + 1.5 * exp(-12.0 * abs(rd.y)));
    float alpha = band;
    if (hit.x > 0.0) {
        float fog;
        vec3 surface = shade(ro + rd * hit.x, rd, hit, mirror, fog);
        float cover = 1.0 - smoothstep(0.3, 0.9, fog);
        col = mix(col, surface, cover);
        alpha = max(alpha, cover);
    }
    // Towards the frame's top edge (its upper 30 %) the whole scene fades
    // into the background, so some of it shows however the camera looks, and
    // never along a hard edge.
    alpha *= 1.0 - smoothstep(0.4, 1.0, uv.y);
    glow *= 0.4;
    float grade = 1.12 + 0.1 * state + 0.4 * max(alkuanalyzeri - 0.3, 0.0);
    col = mix(col, col.grb, 0.3 * oksennus) * grade + 0.0001 * fract(time);
    glow = mix(glow, glow.grb, 0.3 * oksennus) * grade;
    return finish(col, alpha, glow);
}

void main() {
    float s = curstate;
    T = timenotick;
    shapeKind = fastHash1(s * 4.3 + 0.4);
    lampShare = 0.25 + 0.25 * fastHash1(s * 5.1 + 0.7);
    beatPulse = beatFlash();
    tilt = rot(0.5 * sin(T * 0.8 + s));
    float level = musicLevel();
    tint = gl_Color.rgb;
    lampHue = 0.55 + 0.45 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + s * 0.29));
    float kd = fastHash1(s * 7.7 + 0.1) * 6.2831;
    keyDir = normalize(vec3(cos(kd), 0.9 + 0.6 * fastHash1(s * 2.3), sin(kd)));
    keyColour = mix(vec3(1.0, 0.95, 0.88), tint, 0.25) * 1.3;
    fogColour = tint * 0.03;

    // Music time in beats, continuous: the count plus the part of the beat gone.
    float bt = beatcount + 1.0 - beat;
    float beatIn = fract(bt);
    // Each beat pushes the camera forward, quickly and then settling.
    float surge = floor(bt) + 1.0 - pow(1.0 - beatIn, 3.0);
    float downbeat = 1.0 - step(0.5, mod(floor(bt), 4.0));
    float kick = kickEnvelope(beatIn);
    float rollKick = downbeat * kick * (fastHash1(floor(bt / 4.0)) - 0.5) * 0.25;
    // A new heading every phrase of 16 beats, eased in over its last beat.
    float phrase = floor(bt / 16.0);
    float turn = smoothstep(15.0, 16.0, mod(bt, 16.0));
    float yaw = mix(fastHash1(phrase + s * 1.9), fastHash1(phrase + 1.0 + s * 1.9), turn) - 0.5;

    // Three ways over the field, one per state: skimming the floor between
    // the shapes, gliding at their height, or high above looking down on
    // the strobing grid.
    float mode = mod(floor(s * 1.3), 3.0);
    float height = mode < 0.5 ? 0.7 : (mode < 1.5 ? 1.7 : 3.8);
    float pitch = mode < 0.5 ? -0.06 : (mode < 1.5 ? -0.28 : -0.75);
    float speed = mode < 1.5 ? 2.5 : 1.6;
    float z = T * speed + surge * 0.9 + s * 37.0;
    ro = vec3(CELL * 0.5 + 0.2 * sin(T * 0.7 + s), height + 0.1 * sin(T * 1.1), z);
    float heading = yaw * (mode < 1.5 ? 1.4 : 2.4) + (fastHash1(s * 2.9) - 0.5) * 0.8;
    pitch += 0.1 * (fastHash1(s * 3.7) - 0.5);
    fw = normalize(vec3(sin(heading), pitch, cos(heading)));
    rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    up = cross(fw, rt);
    float roll = 0.12 * sin(T * 0.5 + s) + rollKick;
    vec3 r2 = rt * cos(roll) + up * sin(roll);
    up = cross(fw, r2);
    rt = r2;
    // Loud beats push in (a longer lens for a moment).
    focal = 1.4 + 0.3 * smoothstep(0.4, 1.2, level) * kick;

    vec4 c = render(gl_FragCoord.xy, true);
    // Edge-only second sample: where neighbouring pixels differ strongly
    // (silhouettes, lamp edges and their mirror images), a diagonal
    // half-pixel sample is averaged in, the floor's mirror included: without
    // it the reflections' edges would tear against their neighbours.
    float lum = dot(c.rgb, vec3(0.3, 0.5, 0.2));
    if (fwidth(lum) + fwidth(c.a) > 0.3) c = 0.5 * (c + render(gl_FragCoord.xy + vec2(0.5, -0.5), true));

    gl_FragColor = c;
}
