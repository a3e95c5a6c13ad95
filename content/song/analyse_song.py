#!/usr/bin/env python3
"""analyse_song.py SONG.ogg [--cues demo/cue_tables.h] [--json OUT.json]

Measures the rendered song the way a listener would judge the mix, from the
decoded PCM (ffmpeg decodes; Python's standard library does the rest):

  - integrated loudness and true peak of the whole song (ffmpeg's ebur128);
  - left/right correlation over the whole song and per section;
  - loudness (ebur128, integrated over the span) and spectral centroid of
    each section, and of the three drops, with the checks the final drop
    must pass (at least 1 LU louder and a higher centroid than the others);
  - the share of the energy below 100 Hz;
  - the strongest pitch classes per section (a chroma, as an ear-proxy for
    which notes sound when);
  - the share of the mono mix's power above 20 Hz that lies in 2-6 kHz
    (presence: the lead's bite) and above 12 kHz (hiss);
  - each breakdown's loudness against the drop after it;
  - loudness and spectral centroid per four bars, to follow the song's shape;
  - how many two-bar blocks between the beat's entry and the bridge repeat
    an earlier block's harmony (chroma);
  - onsets (the same detector as tests/content/onsets.cpp) on the cues: the
    share of the cue starts shown that have one within 15 ms, and which
    are missed;
  - the ending: RMS of the 50 ms windows of the last 0.5 s before the show
    ends at 137.5 s, the largest step between neighbours and the last level.

The sections come from the scene cue table (the same rows the song's
generator and the show read), so moving a cue moves the measurement with it.
Run by hand after changing the song; prints a report, exit status 1 when one
of the checks fails, 2 on bad input.
"""

import argparse
import array
import cmath
import json
import math
import os
import re
import subprocess
import sys

RATE = 44100
# The show's end (s), read with the cues from demo/cue_tables.h (kShowEndMs).
SHOW_END = None
BPM = None

# The sections of the arrangement, as [first scene cue, cue that ends it);
# None as the end means the end of the show's last musical bar (137.4 s).
SECTIONS = [
    ("intro", None, 0),
    ("groove", 0, 1),
    ("verse", 3, 4),
    ("stab riff", 4, 13),
    ("interlude", 13, 14),
    ("build", 14, 21),
    ("drop 1", 21, 22),
    ("breakdown (B)", 25, 27),
    ("acid", 27, 28),
    ("drop 2", 28, 29),
    ("bridge", 29, 38),
    ("final drop", 38, None),
]
# The three drops as measured spans (s): each from its impact to where its
# hook ends.
DROPS = [("drop 1", 64.0, 76.4), ("drop 2", 106.7, 119.1), ("final drop", 124.4, 137.4)]
# The breakdowns (no kick, no bass) as [first scene cue, cue that ends it),
# each with the drop that follows it, measured from its cue to the next
# (the last to the show's end). The bridge ends at cue 36: cues 36-37 are the
# tom fill into the last drop.
BREAKDOWNS = [("interlude", 13, 14, 21, 22), ("breakdown (B)", 25, 26, 28, 29), ("bridge", 29, 36, 38, None)]
# Where the beat enters and builds (s), for the top-end check.
BEAT_ENTRY = (14.0, 27.0)

NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def fail(msg):
    print("analyse_song: " + msg, file=sys.stderr)
    sys.exit(2)


def read_cues(path):
    """Scene cue starts (s) from the cue table header; sets SHOW_END from it."""
    try:
        text = open(path, encoding="utf-8").read()
    except OSError as e:
        fail("cannot read the cue table %s: %s" % (path, e.strerror))
    at = text.find("kSceneCues")
    if at < 0:
        fail("no kSceneCues in %s" % path)
    starts = [int(a) / 1000.0 for a, _ in re.findall(r"\{\s*(\d+),\s*(\d+)\}", text[at:])]
    if not starts:
        fail("no cue rows in %s" % path)
    bpm = re.search(r"kBeatsPerMinute\s*=\s*([\d.]+)", text)
    if not bpm:
        fail("no kBeatsPerMinute in %s" % path)
    global BPM
    BPM = float(bpm.group(1))
    end = re.search(r"kShowEndMs\s*=\s*(\d+)", text)
    if not end:
        fail("no kShowEndMs in %s" % path)
    global SHOW_END
    SHOW_END = int(end.group(1)) / 1000.0
    return starts


def decode(path):
    """The song as two lists of floats (left, right) at 44.1 kHz."""
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-ar", str(RATE), "-"]
    try:
        raw = subprocess.run(cmd, check=True, capture_output=True).stdout
    except FileNotFoundError:
        fail("ffmpeg is needed (apt-get install ffmpeg)")
    except subprocess.CalledProcessError as e:
        fail("ffmpeg cannot decode %s: %s" % (path, e.stderr.decode(errors="replace").strip()))
    pcm = array.array("h")
    pcm.frombytes(raw[: len(raw) // 4 * 4])
    if sys.byteorder != "little":
        pcm.byteswap()
    scale = 1.0 / 32768.0
    left = [v * scale for v in pcm[0::2]]
    right = [v * scale for v in pcm[1::2]]
    return left, right


def ebur128(path, start=None, end=None):
    """Integrated loudness (LUFS) of a span, and the true peak (dBTP) of the
    whole file when no span is given."""
    af = "ebur128=peak=true" if start is None else "atrim=start=%.3f:end=%.3f,ebur128" % (start, end)
    cmd = ["ffmpeg", "-nostdin", "-nostats", "-hide_banner", "-i", path, "-af", af, "-f", "null", "-"]
    log = subprocess.run(cmd, capture_output=True).stderr.decode(errors="replace")
    summary = log[log.rfind("Summary:"):]
    lufs = re.search(r"I:\s*(-?[\d.]+|-inf) LUFS", summary)
    peak = re.search(r"Peak:\s*(-?[\d.]+|-inf) dBFS", summary)
    to_f = lambda m: float(m.group(1)) if m else float("nan")
    return to_f(lufs), to_f(peak)


def correlation(left, right, a=0, b=None):
    b = len(left) if b is None else b
    sl = sr = slr = 0.0
    for x, y in zip(left[a:b], right[a:b]):
        sl += x * x
        sr += y * y
        slr += x * y
    return slr / math.sqrt(sl * sr) if sl > 0 and sr > 0 else 1.0


# --- spectrum -----------------------------------------------------------------

N = 4096
_TWIDDLE = [cmath.exp(-2j * math.pi * k / N) for k in range(N // 2)]
_HANN = [0.5 - 0.5 * math.cos(2 * math.pi * i / N) for i in range(N)]
_REV = []
for _i in range(N):
    _r, _x = 0, _i
    for _ in range(N.bit_length() - 1):
        _r = (_r << 1) | (_x & 1)
        _x >>= 1
    _REV.append(_r)


def fft(frame):
    """Iterative radix-2 FFT of N real samples (Hann window applied)."""
    a = [complex(frame[_REV[i]] * _HANN[_REV[i]]) for i in range(N)]
    size = 2
    while size <= N:
        half = size // 2
        step = N // size
        for start in range(0, N, size):
            for k in range(half):
                w = _TWIDDLE[k * step]
                u = a[start + k]
                v = a[start + k + half] * w
                a[start + k] = u + v
                a[start + k + half] = u - v
        size *= 2
    return a


def power_spectrum(mono, t0, t1, hop=2 * N):
    """Average power spectrum (bins 0..N/2) of frames between t0 and t1."""
    acc = [0.0] * (N // 2 + 1)
    a, b = int(t0 * RATE), min(len(mono), int(t1 * RATE))
    frames = 0
    for s in range(a, b - N, hop):
        bins = fft(mono[s:s + N])
        for k in range(N // 2 + 1):
            c = bins[k]
            acc[k] += c.real * c.real + c.imag * c.imag
        frames += 1
    return [v / max(1, frames) for v in acc]


def centroid(power):
    total = sum(power)
    return sum(k * RATE / N * p for k, p in enumerate(power)) / total if total > 0 else 0.0


def band_share(power, lo, hi):
    total = sum(power)
    part = sum(p for k, p in enumerate(power) if lo <= k * RATE / N < hi)
    return part / total if total > 0 else 0.0


def chroma(power):
    """Energy per pitch class from 110 Hz to 2 kHz, normalised to the top."""
    c = [0.0] * 12
    for k, p in enumerate(power):
        f = k * RATE / N
        if 110.0 <= f <= 2000.0:
            c[int(round(12 * math.log2(f / 440.0) + 69)) % 12] += p
    top = max(c) or 1.0
    return [v / top for v in c]


def read_intro_cues(path):
    text = open(path, encoding="utf-8").read()
    a, b = text.find("kIntroCues"), text.find("kSceneCues")
    return [int(x) / 1000.0 for x, _ in re.findall(r"\{\s*(\d+),\s*(\d+)\}", text[a:b])]


# --- onsets (as tests/content/onsets.cpp) ------------------------------------

HOP = 64
WINDOW = 256


def _frames_db(x):
    prefix = [0.0]
    acc = 0.0
    for v in x:
        acc += v * v
        prefix.append(acc)
    out = []
    for f in range(len(x) // HOP):
        end = (f + 1) * HOP
        begin = max(0, end - WINDOW)
        out.append(10.0 * math.log10((prefix[end] - prefix[begin]) / WINDOW + 1e-12))
    return out


def onset_times(mono, min_rise_db=6.0):
    """Onsets: peaks of the summed energy rise of a 200-2500 Hz and a high
    band that stand 6 dB over their local median and are the largest within
    20 ms."""
    a_lo = math.exp(-2 * math.pi * 200.0 / RATE)
    a_hi = math.exp(-2 * math.pi * 2500.0 / RATE)
    z1 = z2 = zh = 0.0
    mid, high = [], []
    for v in mono:
        z1 = v + a_lo * (z1 - v)
        z2 = z1 + a_lo * (z2 - z1)
        zh = v + a_hi * (zh - v)
        hi = v - zh
        high.append(hi)
        mid.append(v - z2 - hi)
    lag = WINDOW // HOP
    bands = [_frames_db(mid), _frames_db(high)]
    s = [0.0] * len(bands[0])
    for b in bands:
        for f in range(lag, len(b)):
            s[f] += max(0.0, max(b[f], -80.0) - max(b[f - lag], -80.0))
    near = int(0.020 * RATE / HOP)
    context = int(0.25 * RATE / HOP)
    n = len(s)
    out = []
    for f in range(2 * lag, n):
        v = s[f]
        if v <= 0.0:
            continue
        lo, hi = max(0, f - near), min(n - 1, f + near)
        if any(s[g] > v or (s[g] == v and g < f) for g in range(lo, hi + 1)):
            continue
        around = sorted(s[max(0, f - context):min(n, f + context + 1)])
        if v < around[len(around) // 2] + min_rise_db:
            continue
        out.append(((f + 1) * HOP - WINDOW * 0.875) / RATE)
    return out


def has_onset(onsets, t, tol=0.015):
    return any(abs(o - t) <= tol for o in onsets)


def rms_db(left, right, t0, t1):
    a, b = int(round(t0 * RATE)), int(round(t1 * RATE))
    e = sum(x * x for x in left[a:b]) + sum(y * y for y in right[a:b])
    n = 2 * max(1, b - a)
    return 10 * math.log10(e / n) if e > 0 else -200.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description="Measure the rendered song.")
    p.add_argument("song")
    p.add_argument("--cues", default=os.path.join(here, "..", "..", "demo", "cue_tables.h"))
    p.add_argument("--json", help="also write the figures as JSON here")
    args = p.parse_args()
    if not os.path.isfile(args.song):
        fail("no such file: %s" % args.song)

    cues = read_cues(args.cues)
    left, right = decode(args.song)
    if len(left) < RATE * SHOW_END:
        fail("%s lasts %.2f s, shorter than the show" % (args.song, len(left) / RATE))
    mono = [0.5 * (x + y) for x, y in zip(left, right)]
    checks = []
    out = {}

    lufs, peak = ebur128(args.song)
    corr = correlation(left, right)
    out.update(integrated_lufs=lufs, true_peak_dbtp=peak, correlation=corr)
    print("whole song: %.1f LUFS integrated, true peak %.1f dBTP, L/R correlation %.3f" % (lufs, peak, corr))
    checks.append(("integrated loudness -14 +-1 LUFS", abs(lufs + 14.0) <= 1.0))
    checks.append(("true peak <= -1 dBTP", peak <= -1.0))
    checks.append(("L/R correlation <= 0.8", corr <= 0.8))

    whole = power_spectrum(mono, 0.0, SHOW_END, hop=2 * N)
    out["below_100hz_share"] = band_share(whole, 0.0, 100.0)
    print("energy below 100 Hz: %.0f %%" % (100 * out["below_100hz_share"]))
    audible = band_share(whole, 20.0, RATE)
    presence = band_share(whole, 2000.0, 6000.0) / audible
    hiss = band_share(whole, 12000.0, RATE) / audible
    out.update(presence_2k_6k_share=presence, above_12k_share=hiss)
    print("of the mono power above 20 Hz: %.1f %% in 2-6 kHz, %.2f %% above 12 kHz" % (100 * presence, 100 * hiss))
    checks.append(("2-6 kHz >= 8 %% of the power above 20 Hz (%.1f %%)" % (100 * presence), presence >= 0.08))
    checks.append(("above 12 kHz <= 1.5 %% of the power above 20 Hz (%.2f %%)" % (100 * hiss), hiss <= 0.015))

    print("\n%-14s %7s %7s %7s %6s %6s %6s  %s" %
          ("section", "from s", "to s", "LUFS", "corr", "cent", ">2k%", "strongest pitch classes"))
    out["sections"] = []
    for name, c0, c1 in SECTIONS:
        t0 = 0.0 if c0 is None else cues[c0]
        t1 = 137.4 if c1 is None else cues[c1]
        l, _ = ebur128(args.song, t0, t1)
        pw = power_spectrum(mono, t0, t1)
        ch = chroma(pw)
        top = sorted(range(12), key=lambda i: -ch[i])[:4]
        cr = correlation(left, right, int(t0 * RATE), int(t1 * RATE))
        row = dict(name=name, start=t0, end=t1, lufs=l, correlation=cr, centroid_hz=centroid(pw),
                   above_2k_share=band_share(pw, 2000.0, RATE), chroma=[NAMES[i] for i in top])
        out["sections"].append(row)
        print("%-14s %7.2f %7.2f %7.1f %6.2f %6.0f %6.1f  %s" %
              (name, t0, t1, l, cr, row["centroid_hz"], 100 * row["above_2k_share"], " ".join(row["chroma"])))

    print("\ndrops:")
    drops = []
    for name, t0, t1 in DROPS:
        l, _ = ebur128(args.song, t0, t1)
        pw = power_spectrum(mono, t0, t1)
        drops.append((name, l, centroid(pw)))
        print("  %-11s %6.1f-%6.1f s: %6.1f LUFS, centroid %5.0f Hz" % (name, t0, t1, l, centroid(pw)))
    out["drops"] = [dict(name=n, lufs=l, centroid_hz=c) for n, l, c in drops]
    final = drops[-1]
    for name, l, c in drops[:-1]:
        checks.append(("final drop >= 1 LU above %s (%+.1f LU)" % (name, final[1] - l), final[1] - l >= 1.0))
        checks.append(("final drop brighter than %s (%+.0f Hz)" % (name, final[2] - c), final[2] > c))

    print("\nbreakdowns against the drop after each:")
    out["breakdowns"] = []
    for name, c0, c1, d0, d1 in BREAKDOWNS:
        l, _ = ebur128(args.song, cues[c0], cues[c1])
        loud, _ = ebur128(args.song, cues[d0], SHOW_END - 0.1 if d1 is None else cues[d1])
        after = "the drop at %.2f s (%.1f LUFS)" % (cues[d0], loud)
        below = loud - l
        out["breakdowns"].append(dict(name=name, start=cues[c0], end=cues[c1], lufs=l, drop=after, below_lu=below))
        print("  %-14s %6.2f-%6.2f s: %6.1f LUFS, %4.1f LU below %s" % (name, cues[c0], cues[c1], l, below, after))
        checks.append(("%s >= 6 LU below the drop after it (%.1f LU)" % (name, below), below >= 6.0))

    bar = 4 * 60.0 / BPM
    print("\nper four bars (from the first beat at 0 s): LUFS / centroid Hz")
    out["four_bars"] = []
    row = []
    t = 0.0
    while t < SHOW_END - 1.0:
        t1 = min(SHOW_END, t + 4 * bar)
        l, _ = ebur128(args.song, t, t1)
        c = centroid(power_spectrum(mono, t, t1, hop=4 * N))
        out["four_bars"].append(dict(start=t, end=t1, lufs=l, centroid_hz=c))
        row.append("%6.1f s %6.1f %5.0f" % (t, l, c))
        t = t1
    for i in range(0, len(row), 4):
        print("  " + " | ".join(row[i:i + 4]))

    # Repeats: the chroma of each two-bar block from the beat's entry to the
    # bridge, against every earlier block of that span; a block whose chroma
    # matches an earlier one (cosine >= 0.98) repeats its harmony.
    two = 2 * bar
    blocks = []
    t = math.ceil(BEAT_ENTRY[0] / two) * two
    while t + two <= 119.0:
        blocks.append((t, chroma(power_spectrum(mono, t, t + two, hop=N))))
        t += two
    def cosine(a, b):
        na, nb = math.sqrt(sum(x * x for x in a)), math.sqrt(sum(x * x for x in b))
        return sum(x * y for x, y in zip(a, b)) / (na * nb) if na > 0 and nb > 0 else 0.0
    repeats = [t for i, (t, c) in enumerate(blocks) if any(cosine(c, d) >= 0.98 for _, d in blocks[:i])]
    out.update(two_bar_blocks=len(blocks), two_bar_repeats=len(repeats))
    print("\ntwo-bar blocks %.0f-119 s whose harmony repeats an earlier one: %d of %d" %
          (blocks[0][0], len(repeats), len(blocks)))

    onsets = onset_times(mono)
    shown = [t for t in read_intro_cues(args.cues) + cues if t < SHOW_END]
    hit = [t for t in shown if has_onset(onsets, t)]
    missed = [i for i, t in enumerate(cues) if t < SHOW_END and not has_onset(onsets, t)]
    coverage = len(hit) / len(shown)
    grid = 60.0 / BPM / 4
    off_grid = [i for i, t in enumerate(cues) if t < SHOW_END and abs(t / grid - round(t / grid)) * grid > 0.015]
    out.update(onset_coverage=coverage, missed_scene_cues=missed, off_grid_scene_cues=off_grid)
    print("\nonsets within 15 ms of %d of the %d cue starts shown (%.0f %%); scene cues missed: %s" %
          (len(hit), len(shown), 100 * coverage, " ".join(map(str, missed)) or "none"))
    print("  scene cues more than 15 ms off the 16th-note grid: %d of %d" %
          (len(off_grid), len([t for t in cues if t < SHOW_END])))
    checks.append(("onsets on >= 90 %% of the cues (%.0f %%)" % (100 * coverage), coverage >= 0.9))

    pw = power_spectrum(mono, *BEAT_ENTRY)
    out["beat_entry_above_2k_share"] = band_share(pw, 2000.0, RATE)
    print("\nbeat entry %.0f-%.0f s: centroid %.0f Hz, %.1f %% of the energy above 2 kHz" %
          (BEAT_ENTRY[0], BEAT_ENTRY[1], centroid(pw), 100 * out["beat_entry_above_2k_share"]))
    low = [(t, centroid(power_spectrum(mono, t, t + 1.0, hop=N))) for t in range(14, 27)]
    print("  centroid per second: " + " ".join("%d:%.0f" % (t, c) for t, c in low))
    out["beat_entry_centroid_min_hz"] = min(c for _, c in low)

    windows = [rms_db(left, right, SHOW_END - 0.5 + 0.05 * i, SHOW_END - 0.45 + 0.05 * i) for i in range(10)]
    steps = [abs(b - a) for a, b in zip(windows, windows[1:])]
    out.update(ending_windows_db=windows, ending_max_step_db=max(steps), ending_last_db=windows[-1])
    print("\nending, RMS of the 50 ms windows from %.2f s (dBFS, full-scale square = 0): %s" %
          (SHOW_END - 0.5, " ".join("%.1f" % w for w in windows)))
    print("  largest step %.1f dB, last window %.1f dBFS" % (max(steps), windows[-1]))
    checks.append(("ending: no step > 6 dB between 50 ms windows", max(steps) <= 6.0))
    checks.append(("ending: last window <= -40 dBFS RMS", windows[-1] <= -40.0))
    after = rms_db(left, right, SHOW_END, len(left) / RATE)
    print("  after the show's end: %.1f dBFS" % after)

    print("\nchecks:")
    for what, ok in checks:
        print("  %s  %s" % ("ok  " if ok else "FAIL", what))
    out["checks"] = [dict(check=w, ok=o) for w, o in checks]
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(out, f, indent=1)
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
