// Terrain flight: low over eroded mountains, lakes lying in the valleys,
// snow on the high flats, fog pooled low down. One heightfield serves the
// march, the refinement of the hit and the normal, with the same detail at
// the same distance, so ridges have clean silhouettes. A sun or moon rakes
// the slopes with soft shadows; the sky is painted only near the horizon and
// its alpha fades upwards, so the background becomes the high sky.
// The camera rides the beat (a surge after every beat, a dip on each bar's
// downbeat, a push-in when a state starts) and takes a new line at the
// phrase; every state has its own hour, light and course.
// Value noise and its gradient.
// Packed behind prelude.glsl (the uniforms, the shared helpers, finish())
// and the show's timeline (STATE_START_<n>, BEATS_PER_SECOND ...).

vec3 noised(vec2 x)
{
    vec2 p = floor(x);
    vec2 f = fract(x);
    // Quintic easing: the gradient is smooth across cell edges too, so the
    // erosion term (which uses it) leaves no creases along the lattice.
    vec2 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec2 du = 30.0 * f * f * (f * (f - 2.0) + 1.0);
    float a = fastHash2(p);
    float b = fastHash2(p + vec2(1.0, 0.0));
    float c = fastHash2(p + vec2(0.0, 1.0));
    float d = fastHash2(p + vec2(1.0, 1.0));
    float k = a - b - c + d;
    return vec3(a + (b - a) * u.x + (c - a) * u.y + k * u.x * u.y, du * (vec2(b - a, c - a) + k * u.yx));
}

const mat2 M2 = mat2(0.8, -0.6, 0.6, 0.8);
const float HEIGHT = 7.0;

// Eroded ranges: each octave is damped where the ones below it are steep,
// which leaves smooth valleys and sharp, detailed crests. `detail` is the
// number of octaves, fractional: the last one fades in, so the detail can
// fall off with distance without a visible step.
float terrain(vec2 x, float detail)
{
    vec2 p = x * 0.07;
    float a = 0.0;
    float b = 1.0;
    vec2 d = vec2(0.0);
    for (int i = 0; i < 9; i++) {
        float w = clamp(detail - float(i), 0.0, 1.0);
        if (w <= 0.0)
            break;
        vec3 n = noised(p);
        d += n.yz;
        a += w * b * n.x / (1.0 + dot(d, d));
        b *= 0.5;
        p = M2 * p * 2.0;
    }
    return a * HEIGHT - 3.2;
}

// The detail a point at distance t is marched with: an octave is kept while
// its wavelength spans several pixels there, so the ridges' outlines hold
// still as the camera moves.
float detailAt(float t)
{
    return clamp(log2(300.0 / max(t, 1.0)), 2.8, 5.5);
}

// The detail the normal is taken with: finer than the march (the small
// gullies and ledges only shade, they change no outline), and again faded
// out by distance before an octave gets narrower than a few pixels.
float shadeDetailAt(float t)
{
    return clamp(log2(520.0 / max(t, 1.0)), 3.0, 8.0);
}

// Towards the sun from a point marched with `detail`: the first stretch of
// the ray sees the ground with that same detail, falling to the coarse
// ranges further out. (Seen against coarser ground from the start, a
// detailed bump poked out of it and caught the sun while the slope round it
// lay in shadow: loose bright specks on shaded hillsides.)
float softShadow(vec3 ro, vec3 rd, float detail)
{
    float res = 1.0;
    float t = 0.15;
    for (int i = 0; i < 14; i++) {
        vec3 p = ro + rd * t;
        float h = p.y - terrain(p.xz, mix(detail, 3.0, clamp(t / 3.0, 0.0, 1.0)));
        res = min(res, 2.5 * h / t);
        t += clamp(0.6 * h, 0.25, 2.2);
        if (res < 0.005 || p.y > 5.0)
            break;
    }
    return smoothstep(0.0, 1.0, clamp(res, 0.0, 1.0));
}

// Music time (s) at which each state of this program starts.
float stateStart(float s)
{
    if (s < 19.5)
        return STATE_START_19;
    if (s < 25.5)
        return STATE_START_25;
    if (s < 31.5)
        return STATE_START_31;
    return STATE_START_40;
}

void main()
{
    vec2 uv = screenUv(gl_FragCoord.xy);

    float s = curstate;
    float T = timenotick;
    float beatPulse = beatFlash();
    float level = musicLevel();

    // Each state's hour and course. look: 0 dusk into the sun (25 and the
    // default), 1 night with glowing lakes (19), 2 dawn above a sea of fog
    // (31), 3 moonlit snow (40).
    float look = 0.0;
    if (abs(s - 19.0) < 0.5)
        look = 1.0;
    if (abs(s - 31.0) < 0.5)
        look = 2.0;
    if (abs(s - 40.0) < 0.5)
        look = 3.0;
    float lt = max(T - stateStart(s), 0.0);

    // The beat grid of the song (135 bpm) from the music time: position on
    // it is smooth, so the camera can move with it without a jump.
    float beats = T * BEATS_PER_SECOND;
    float surge = beatSurge(beats);
    float downbeat = downbeatOf(beats);
    float kick = beatKick(beats) * (0.4 + 0.6 * downbeat);
    // A new line every four bars (7.1 s), blended over one beat.
    float phrase = floor(lt / PHRASE_SECONDS);
    // 0 through the first phrase, then one more at each phrase change.
    float turn = max(phrase - 1.0 + smoothstep(0.0, TWO_BEATS_SECONDS, lt - phrase * PHRASE_SECONDS), 0.0);

    // Along the course: a steady speed, a surge after each beat, a push when
    // the state starts.
    float course = 17.0 * look + 31.0;
    float z = T * 2.6 + surge * 0.7 + 5.0 * (1.0 - exp(-lt * 1.6)) + course * 3.0;
    float side = mix(0.0, 1.0, clamp(turn, 0.0, 1.0));
    vec3 ro = vec3(9.0 * sin(z * 0.045) + course + 3.0 * side, 0.0, z);
    float clearance = look == 2.0 ? 4.5 : 1.3 + 0.9 * side;
    float ground =
        max(terrain(ro.xz, 4.0), max(terrain(ro.xz + vec2(0.0, 2.5), 4.0), terrain(ro.xz + vec2(0.0, 5.0), 4.0)));
    ro.y = max(ground, -1.2) + clearance - 0.12 * kick;
    float yaw = 0.4 * cos(z * 0.045) - 0.5 * side;
    vec3 fw = normalize(vec3(sin(yaw), look == 2.0 ? -0.28 : -0.12 - 0.06 * side, cos(yaw)));
    vec3 rt = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
    vec3 up = cross(fw, rt);
    float bank = -0.22 * sin(z * 0.045) + 0.18 * side + 0.02 * kick + 0.03 * level * sin(T * 1.7);
    uv = mat2(cos(bank), sin(bank), -sin(bank), cos(bank)) * uv;
    uv += oksennus * 0.012 * vec2(sin(uv.y * 9.0 + T * 4.0), sin(uv.x * 7.0 + T * 3.0));
    float zoom = 1.45 - 0.25 * exp(-lt * 2.0);
    vec3 rd = normalize(uv.x * rt + uv.y * up + zoom * fw);

    // Light of the hour.
    vec3 tint = gl_Color.rgb;
    vec3 sunDir = normalize(vec3(sin(yaw - 0.25), 0.19, cos(yaw - 0.25)));
    vec3 sunColour = vec3(1.6, 1.05, 0.62) * 1.5;
    vec3 fogColour = mix(vec3(0.4, 0.3, 0.25), tint * 0.4, 0.2);
    vec3 skyColour = mix(vec3(0.1, 0.16, 0.3), tint * 0.3, 0.2);
    float waterLevel = -1.7;
    float snowLine = 3.0;
    float lakeGlow = 0.0;
    if (look == 1.0) {
        sunDir = normalize(vec3(sin(yaw - 0.18), 0.15, cos(yaw - 0.18)));
        sunColour = vec3(0.55, 0.6, 0.9) * 0.7;
        fogColour = tint * 0.12 + vec3(0.01, 0.01, 0.03);
        skyColour = tint * 0.12;
        waterLevel = -0.7;
        snowLine = 3.5;
        lakeGlow = 1.0;
    } else if (look == 2.0) {
        sunDir = normalize(vec3(sin(yaw + 0.5), 0.12, cos(yaw + 0.5)));
        sunColour = vec3(1.5, 1.1, 0.95) * 2.0;
        fogColour = mix(vec3(0.42, 0.3, 0.4), tint * 0.45, 0.25);
        skyColour = mix(vec3(0.16, 0.15, 0.32), tint * 0.4, 0.3);
        snowLine = 2.0;
    } else if (look == 3.0) {
        sunDir = normalize(vec3(sin(yaw + 0.35), 0.2, cos(yaw + 0.35)));
        sunColour = vec3(0.8, 0.88, 1.1) * 2.2;
        fogColour = mix(vec3(0.08, 0.11, 0.2), tint * 0.25, 0.4);
        skyColour = tint * 0.2;
        snowLine = 0.8;
    }

    // March the heightfield. The vertical gap is not a distance, so it is
    // scaled down for slopes up to about 2:1; once below the surface, the hit
    // is found by halving the last step. Running out of steps short of the
    // far limit counts as a hit there: it only happens grazing a slope.
    const float FAR = 75.0;
    float t = 0.05;
    float tPrev = t;
    float hitT = -1.0;
    bool below = false;
    for (int i = 0; i < 100; i++) {
        vec3 p = ro + rd * t;
        float h = p.y - terrain(p.xz, detailAt(t));
        if (h < 0.0) {
            below = true;
            break;
        }
        if (h < 0.0008 * t) {
            hitT = t;
            break;
        }
        if (t > FAR || (p.y > HEIGHT && rd.y > 0.0))
            break;
        tPrev = t;
        t += max(0.45 * h, 0.005 * t);
    }
    if (below) {
        float a = tPrev;
        float b = t;
        for (int i = 0; i < 6; i++) {
            float m = 0.5 * (a + b);
            vec3 p = ro + rd * m;
            if (p.y - terrain(p.xz, detailAt(m)) < 0.0)
                b = m;
            else
                a = m;
        }
        hitT = 0.5 * (a + b);
    } else if (hitT < 0.0 && t < FAR && !(ro.y + rd.y * t > HEIGHT && rd.y > 0.0)) {
        hitT = t;
    }

    // Lakes: a flat water level in the valleys, met before the ground.
    float waterT = rd.y < 0.0 ? (waterLevel - ro.y) / rd.y : -1.0;
    bool water = waterT > 0.0 && waterT < FAR && (hitT < 0.0 || waterT < hitT);
    float glare = max(dot(rd, sunDir), 0.0);

    vec3 col = vec3(0.0);
    float alpha = 1.0;
    float open = 1.0;
    float dist = FAR;
    vec3 p = ro;
    // The haze's colour along this ray: warm towards the sun, the hour's
    // cooler sky colour away from it.
    vec3 hazeColour = mix(mix(fogColour, skyColour * 1.3, 0.45), fogColour * 1.15, pow(glare, 3.0));
    bool onGround = hitT > 0.0;
    if (onGround) {
        dist = hitT;
        p = ro + rd * hitT;
        float detail = shadeDetailAt(hitT);
        float eps = 0.004 + 0.0015 * hitT;
        float hc = terrain(p.xz, detail);
        vec3 n = normalize(
            vec3(hc - terrain(p.xz + vec2(eps, 0.0), detail), eps, hc - terrain(p.xz + vec2(0.0, eps), detail)));
        // The broad shape of the slope, for the snow and the moss: they
        // follow the mountain, not every small ledge.
        float eb = 0.35;
        float hb = terrain(p.xz, 3.0);
        vec3 nb = normalize(vec3(hb - terrain(p.xz + vec2(eb, 0.0), 3.0), eb, hb - terrain(p.xz + vec2(0.0, eb), 3.0)));
        // Slopes turned away from the sun need no shadow ray.
        float sh = dot(n, sunDir) > 0.0 ? softShadow(p + vec3(0.0, 0.05, 0.0), sunDir, detailAt(hitT)) : 0.0;
        // The sun lights by the slope's broad shape as much as by its small
        // ledges, so a grazing sun lights whole faces, not scattered specks.
        float dif = max(dot(normalize(n + nb), sunDir), 0.0) * sh;
        // Occlusion from how deep the point lies under its wider
        // surroundings.
        float around = terrain(p.xz, 2.0);
        float ao = clamp(0.55 + 0.45 * (p.y - around + 0.6), 0.15, 1.0) * (0.6 + 0.4 * n.y);

        // Materials: rock with the detail image's light and dark (never its
        // colour) and faint bands of strata, grass and moss on low flats,
        // snow lying where the slope is gentle and the ground high.
        // (Blurred by a mip bias: a grid image must not draw lines.)
        float grain = dot(texture2D(tex, p.xz * 0.21, 3.0).rgb, vec3(0.333));
        float strata = sin(p.y * 9.0 + 2.0 * hb) * (1.0 - smoothstep(6.0, 22.0, hitT));
        vec3 rock = vec3(0.3, 0.25, 0.21) * (0.8 + 0.3 * grain + 0.12 * strata);
        vec3 moss = mix(vec3(0.12, 0.15, 0.07), tint * 0.2, 0.25);
        float flatness = smoothstep(0.6, 0.9, nb.y);
        vec3 albedo = mix(rock, moss, flatness * smoothstep(1.2, -0.8, p.y));
        // Snow: a soft measure of height and gentleness together, its edge
        // broken by the detail's own relief (what lies above the wider
        // ground keeps it, hollows lose it) rather than drawn as a line.
        float snowCover =
            (p.y - snowLine) * 1.2 + (nb.y - 0.8) * 4.0 + (n.y - 0.8) * 1.5 + (hc - hb) * 2.0 + 0.3 * grain;
        float snow = smoothstep(-0.6, 0.6, snowCover);
        albedo = mix(albedo, vec3(0.5, 0.52, 0.54), snow);

        // Sky light from above, tinted by the sky but kept close to grey, so
        // snow in the shade reads as shaded snow rather than a colour; a warm
        // bounce from the lit ground on the steep faces.
        vec3 skyLight = mix(skyColour, vec3(dot(skyColour, vec3(0.333))), 0.55) * (0.45 + 0.55 * n.y) * 0.75;
        vec3 bounce = sunColour * 0.03 * clamp(1.0 - n.y, 0.0, 1.0) * (0.5 + 0.5 * max(dot(-sunDir.xz, n.xz), 0.0));
        col = albedo * (sunColour * dif + (skyLight + bounce) * ao);
        // Snow and wet rock glint towards the sun.
        vec3 hv = normalize(sunDir - rd);
        col += sunColour * sh * pow(max(dot(n, hv), 0.0), 40.0) * (0.05 + 0.6 * snow);
        // Along the lake shores at night, the lakes' light on the rock.
        col += lakeGlow * albedo * tint * 3.0 * exp(-max(p.y - waterLevel, 0.0) * 3.0) * (0.6 + 1.2 * beatPulse);
    }
    if (water) {
        dist = waterT;
        vec3 bed = col;
        p = ro + rd * waterT;
        // Ripples that run out on the beat, calmed with distance so the far
        // lakes mirror smoothly instead of sparkling; the reflection is of
        // the sky's haze and the sun, brightest at a grazing angle.
        float calm = 1.0 - smoothstep(5.0, 25.0, waterT);
        vec2 rip = vec2(sin(p.x * 3.1 + T * 1.3 + sin(p.z * 1.7)), sin(p.z * 2.7 - T * 1.1)) *
                   (0.02 + 0.03 * beatPulse) * calm;
        vec3 n = normalize(vec3(rip.x, 1.0, rip.y));
        vec3 r = reflect(rd, n);
        float fres = 0.04 + 0.96 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
        float depth = clamp((p.y - terrain(p.xz, 4.0)) * 0.8, 0.0, 1.0);
        vec3 skyRef = mix(hazeColour, skyColour, clamp(r.y * 3.0, 0.0, 1.0)) * 0.8;
        col = mix(vec3(0.02, 0.03, 0.04) + tint * 0.02, skyRef, fres);
        col += sunColour * pow(max(dot(r, sunDir), 0.0), 300.0) * 4.0 * calm;
        col += sunColour * pow(max(dot(r, sunDir), 0.0), 12.0) * 0.2 * fres;
        // At night the lakes glow from below, strongest at the shore.
        col += lakeGlow * tint * (0.5 + 1.6 * beatPulse + 0.6 * level) * (0.5 + 1.5 * (1.0 - depth)) *
               (0.7 + 0.3 * sin(p.x * 0.7 + p.z * 0.5 + T * 2.0));
        // Shallow water shows its bed, darkened as wet ground: a puddle in a
        // hollow blends into the slope instead of standing as a bright patch.
        if (onGround && lakeGlow < 0.5)
            col = mix(bed * 0.55, col, smoothstep(0.0, 0.5, depth));
    } else if (!onGround) {
        alpha = 0.0;
    }
    if (water || onGround)
        alpha = 1.0;

    // How much of the sky is painted: all of it near the horizon, thinning
    // over a wide band upwards into the background (the high sky). Under the
    // moon the camera looks up at high ridges, so the painted sky reaches
    // higher there: the ridges stand on it, not on the background.
    float skyCover = look == 3.0 ? 1.0 - smoothstep(0.2, 0.75, rd.y) : 1.0 - smoothstep(0.03, 0.5, rd.y);
    // Aerial perspective: the air between takes out blue last, so far ridges
    // turn to the haze's colour in steps of depth; thicker low down. Lit by
    // the sun when looking into it; at night the lakes' light hangs in it.
    vec3 fogLit = hazeColour + sunColour * 0.12 * pow(glare, 14.0) + lakeGlow * tint * 0.12 * (0.6 + beatPulse);
    if (alpha > 0.0) {
        // At dawn the fog lies as a sea in the valleys, the peaks clear of it.
        float low = exp(-max(p.y - waterLevel, 0.0) * (look == 2.0 ? 1.4 : 0.6));
        vec3 density = vec3(0.75, 0.95, 1.25) * (look == 2.0 ? 0.0004 : 0.0005);
        vec3 through = exp(-density * dist * dist - 0.04 * dist * low * (look == 2.0 ? 3.0 : 1.0));
        col = col * through + fogLit * (1.0 - through);
        float fogAmount = 1.0 - dot(through, vec3(0.333));
        open = fogAmount * fogAmount;
        // The far slopes dissolve into the sky, with the sky's own alpha.
        alpha = mix(1.0, skyCover, fogAmount * fogAmount);
    } else {
        // Sky: the haze near the horizon is painted, thinning upwards into
        // the background; the sun and its glare on top.
        float haze = skyCover;
        // Dimmed and cooled as it thins, so the glow fades out into the
        // background rather than ending at an edge.
        col = mix(skyColour * 0.8, fogLit, haze);
        alpha = haze;
    }
    // The sun (or moon) and its glow, over sky and haze alike.
    // A moon is drawn larger than the sun, as the eye sees it at night.
    float discEdge = look == 1.0 ? 0.9966 : (look == 3.0 ? 0.9972 : 0.9993);
    float disc = smoothstep(discEdge, discEdge + 0.0004, glare);
    vec3 halo = sunColour * (0.8 * pow(glare, 90.0) + 0.08 * pow(glare, 24.0)) * (1.0 + 0.5 * beatPulse);
    // The moon's disc is white whatever the light it casts.
    vec3 discColour = look == 1.0 || look == 3.0 ? vec3(3.2, 3.2, 3.4) : sunColour * 4.0;
    if (look == 1.0 || look == 3.0)
        halo += vec3(1.6, 1.6, 1.8) * pow(glare, 700.0);
    // The disc only where nothing stands in front of it; the glow also
    // through the fog over distant ground.
    float clear = hitT < 0.0 && !water ? 1.0 : 0.0;
    col += discColour * disc * clear + halo * open;
    alpha = clamp(alpha + disc * clear + 0.5 * pow(glare, 8.0) * open, 0.0, 1.0);

    // Exposure with the bar's downbeat and the start of the show's loudest
    // passages, then a filmic curve that lets highlights reach white.
    col *= 1.0 + 0.12 * downbeat * beatPulse + 0.3 * max(alkuanalyzeri - 0.3, 0.0) + 0.05 * (1.0 - state) +
           0.0001 * sin(time) + 0.0001 * beatcount;
    col = mix(col, col.brg, 0.2 * oksennus);
    gl_FragColor = finish(display(max(col, 0.0)), alpha);
}
