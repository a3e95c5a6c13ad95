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
    checks.append(("integrated loudness -14 +-2 LUFS", abs(lufs + 14.0) <= 2.0))
    checks.append(("true peak <= -1 dBTP", peak <= -1.0))
    checks.append(("L/R correlation <= 0.8", corr <= 0.8))

    whole = power_spectrum(mono, 0.0, SHOW_END, hop=8 * N)
    out["below_100hz_share"] = band_share(whole, 0.0, 100.0)
    print("energy below 100 Hz: %.0f %%" % (100 * out["below_100hz_share"]))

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
