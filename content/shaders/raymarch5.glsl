// Placeholder scene: a tinted gradient that reads every uniform the effect sets.
uniform float scrw, scrh, state, curstate, beat, alkuanalyzeri, analyzer, beatcount, oksennus, time, timenotick;
uniform int e;
uniform sampler2D tex;
void main() {
    vec2 uv = gl_FragCoord.xy / vec2(scrw, scrh);
    float k = state + curstate * 0.01 + beat + alkuanalyzeri + analyzer + beatcount * 0.001 + oksennus + float(e);
    vec3 c = gl_Color.rgb * (0.5 + 0.5 * sin(uv.x * 6.0 + time + timenotick + k)) + texture2D(tex, uv).rgb * 0.1;
    gl_FragColor = vec4(c, uv.y);
}
