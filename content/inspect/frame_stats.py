#!/usr/bin/env python3
"""frame_stats.py: brightness figures for the show's mid-state frames.

Renders (with m3917-capture) or reads one frame mid-way through every scene
state the show reaches, plus the 20 % and 80 % points of the states that last
longer than three seconds, and prints per frame the state, its program, the
mean brightness and the 99.5th percentile of brightness (the level that the
brightest 0.5 % of pixels reach), then a summary: how many frames reach 235
and the lowest mean.

Brightness is Rec. 601 luma, 0.299 R + 0.587 G + 0.114 B, on the 0..255 bytes
of the PNG. The state spans come from demo/cue_tables.h, evaluated exactly as
the scene track does (the last cue still live wins); the program of a state
from the same rule as demo/frame_values.cpp, with the programs by shader id
read from demo/frame_values.h (programNames) and the names a program may have
from content/scene_programs.h, the one list of them.

Standard library only; frames are decoded with ffmpeg. Run from anywhere:

  content/inspect/frame_stats.py                     # all 67 frames, build/data.pak
  cd ../other-tree && python3 "$OLDPWD/content/inspect/frame_stats.py"   # that tree's build
  content/inspect/frame_stats.py --programs raymarch2,raymarch
  content/inspect/frame_stats.py --states 8,44 --data /tmp/mydata
  content/inspect/frame_stats.py --no-render --out /tmp/frame_stats   # re-read PNGs

Without a DISPLAY it starts its own Xvfb for the captures and stops it after.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The tree whose build is measured: the working directory when it holds a
# build (so another worktree can run this copy of the script), else this one.
REPO = (os.getcwd() if os.path.exists(os.path.join("build", "m3917-capture"))
        else os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))

# The show's end (ms): kShowEndMs of demo/cue_tables.h, read with the cues.
SHOW_END_MS = None
LONG_STATE_MS = 3000
BRIGHT_BAR = 235
MEAN_BAR = 15
FAULT_WORDS = re.compile(r"error|warning|fail|cannot|could not|missing", re.IGNORECASE)

# The programs by shader id (programNames of demo/frame_values.h) and the
# listed scene programs (content/scene_programs.h), read by read_programs.
PROGRAM_NAMES = []
LISTED_PROGRAMS = []
# Mirrors shaderIdForState of demo/frame_values.cpp.
FIXED_PROGRAMS = {0: 0, 21: 7, 25: 5, 27: 4, 38: 6}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def shader_id_for_state(state):
    if state in FIXED_PROGRAMS:
        return FIXED_PROGRAMS[state]
    ramp = min(max(f32(state / 27.0), 0.0), 1.0)
    pool = int(f32(ramp * 8.0 + 1.0))
    return (17 * state) % pool


def read_programs(list_path, table_path):
    """Fills LISTED_PROGRAMS from the rows of content/scene_programs.h and
    PROGRAM_NAMES from programNames in demo/frame_values.h, each of which
    must be a listed program."""
    listed = re.findall(r'^\s*M3917_SCENE_PROGRAM\("([^"]+)",', open(list_path, encoding="utf-8").read(),
                        re.MULTILINE)
    if not listed:
        sys.exit(f"frame_stats: no M3917_SCENE_PROGRAM row in {list_path}")
    table = re.search(r"programNames\[kShaderIdCount\]\s*=\s*\{([^}]*)\}", open(table_path, encoding="utf-8").read())
    if not table:
        sys.exit(f"frame_stats: no programNames table in {table_path}")
    names = re.findall(r'"([^"]+)"', table.group(1))
    strangers = sorted(set(names) - set(listed))
    if not names:
        sys.exit(f"frame_stats: the programNames table in {table_path} is empty")
    if strangers:
        sys.exit(f"frame_stats: programNames in {table_path} names unlisted programs: {', '.join(strangers)}")
    LISTED_PROGRAMS[:] = listed
    PROGRAM_NAMES[:] = names


def read_scene_cues(path):
    text = open(path, encoding="utf-8").read()
    at = text.find("kSceneCues")
    if at < 0:
        sys.exit(f"frame_stats: no kSceneCues table in {path}")
    cues = [(int(a), int(b)) for a, b in re.findall(r"\{\s*(\d+),\s*(\d+)\}", text[at:])]
    if not cues:
        sys.exit(f"frame_stats: the kSceneCues table in {path} is empty")
    end = re.search(r"kShowEndMs\s*=\s*(\d+)", text)
    if not end:
        sys.exit(f"frame_stats: no kShowEndMs in {path}")
    global SHOW_END_MS
    SHOW_END_MS = int(end.group(1))
    return cues


def state_runs(cues):
    """Runs (state, start ms, end ms) of the scene track's active index over the show."""
    live = f32(0.01)  # the track's threshold, a float widened to double
    runs = []
    active, run_state, run_start = 0, None, 0
    for t in range(SHOW_END_MS + 1):
        for i in range(len(cues) - 1, -1, -1):
            s, e = cues[i]
            if s <= t < e and 1.0 - (t - s) / (e - s) > live:
                active = i
                break
        if active != run_state:
            if run_state is not None:
                runs.append((run_state, run_start, t))
            run_state, run_start = active, t
    runs.append((run_state, run_start, SHOW_END_MS + 1))
    return runs


def sample_points(runs):
    """(state, label, seconds): the middle of each state's longest run, and the
    20 %/80 % points of runs longer than LONG_STATE_MS."""
    longest = {}
    for state, start, end in runs:
        if state not in longest or end - start > longest[state][1] - longest[state][0]:
            longest[state] = (start, end)
    points = []
    for state in sorted(longest):
        start, end = longest[state]
        fractions = [("mid", 0.5)]
        if end - start > LONG_STATE_MS:
            fractions = [("20%", 0.2), ("mid", 0.5), ("80%", 0.8)]
        for label, f in fractions:
            ms = start + f * (end - start)
            points.append((state, label, round(ms) / 1000.0))
    return points


def luma_stats(png):
    """(mean, 99.5th percentile) of Rec. 601 luma of a PNG, from ffmpeg's raw RGB."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=False)
    if raw.returncode != 0 or not raw.stdout:
        raise RuntimeError(f"ffmpeg could not decode {png}: {raw.stderr.decode(errors='replace').strip()}")
    data = raw.stdout
    lumas = map(lambda r, g, b: (299 * r + 587 * g + 114 * b + 500) // 1000,
                data[0::3], data[1::3], data[2::3])
    hist = [0] * 256
    for v in lumas:
        hist[v] += 1
    n = len(data) // 3
    mean = sum(v * c for v, c in enumerate(hist)) / n
    # The smallest level among the brightest 0.5 % of pixels.
    need, seen, p995 = 0.005 * n, 0, 0
    for v in range(255, -1, -1):
        seen += hist[v]
        if seen >= need:
            p995 = v
            break
    return mean, p995


def frame_name(state, label, seconds):
    return f"state{state:02d}-{label.replace('%', 'pc')}-{seconds:07.3f}.png"


class Display:
    """Uses $DISPLAY if set, else an Xvfb of our own for the captures."""

    def __init__(self):
        self.proc = None
        self.name = os.environ.get("DISPLAY")

    def __enter__(self):
        if self.name:
            return self
        if shutil.which("Xvfb") is None:
            sys.exit("frame_stats: no DISPLAY and no Xvfb (apt-get install xvfb)")
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0",
                                      "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(wfd,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(wfd)
        with os.fdopen(rfd) as r:
            number = r.readline().strip()
        if not number:
            self.proc.kill()
            sys.exit("frame_stats: Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        if self.proc is not None:
            self.proc.terminate()
            self.proc.wait()


def render(capture, data, size, debug, display, point, out_dir):
    state, label, seconds = point
    path = os.path.join(out_dir, frame_name(state, label, seconds))
    cmd = [capture, "frame", "--at", f"{seconds:.3f}", "--size", size, "--out", path]
    if data:
        cmd += ["--data", data]
    if debug:
        cmd.append("--debug")
    env = dict(os.environ, DISPLAY=display)
    env.setdefault("LP_NUM_THREADS", "2")
    run = subprocess.run(cmd, capture_output=True, text=True, env=env, check=False)
    if run.returncode != 0:
        return path, f"capture failed ({run.returncode}): {run.stderr.strip()}"
    # The tool's start-up lines are always there; only lines that tell of a
    # fault (a GL error, an info log, a missing file) are worth a mention.
    faults = [line for line in run.stderr.splitlines() if FAULT_WORDS.search(line)]
    return path, "\n    ".join(faults)


def parse_list(text, kind):
    items = [t.strip() for t in text.split(",") if t.strip()]
    return [int(t) for t in items] if kind is int else items


def main():
    ap = argparse.ArgumentParser(description="Mean and 99.5th-percentile brightness of the show's mid-state frames.")
    ap.add_argument("--capture", default=os.path.join(REPO, "build", "m3917-capture"),
                    help="the capture tool (default: build/m3917-capture under the working "
                         "directory if there is one, else of the script's tree)")
    ap.add_argument("--data", default=os.path.join(REPO, "build", "data.pak"),
                    help="a .pak or a directory of content files (default: build/data.pak)")
    ap.add_argument("--out", default="/tmp/frame_stats", help="directory for the PNGs (kept)")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--jobs", type=int, default=4, help="captures run at once")
    ap.add_argument("--states", help="only these states, e.g. 8,44")
    ap.add_argument("--programs", help="only the states of these programs, e.g. raymarch2,raymarch")
    ap.add_argument("--no-render", action="store_true", help="read the PNGs already in --out")
    ap.add_argument("--debug", action="store_true", help="pass --debug to the capture tool")
    ap.add_argument("--cues", default=os.path.join(REPO, "demo", "cue_tables.h"),
                    help="the cue table the state spans are read from")
    args = ap.parse_args()

    read_programs(os.path.join(REPO, "content", "scene_programs.h"), os.path.join(REPO, "demo", "frame_values.h"))
    points = sample_points(state_runs(read_scene_cues(args.cues)))
    if args.states:
        wanted = set(parse_list(args.states, int))
        points = [p for p in points if p[0] in wanted]
    if args.programs:
        wanted = set(parse_list(args.programs, str))
        unknown = wanted - set(LISTED_PROGRAMS)
        if unknown:
            sys.exit(f"frame_stats: no program named {', '.join(sorted(unknown))}")
        points = [p for p in points if PROGRAM_NAMES[shader_id_for_state(p[0])] in wanted]
    if not points:
        sys.exit("frame_stats: no frame matches --states/--programs")
    if shutil.which("ffmpeg") is None:
        sys.exit("frame_stats: ffmpeg is needed to decode the frames (apt-get install ffmpeg)")
    os.makedirs(args.out, exist_ok=True)

    results = {}
    if args.no_render:
        for p in points:
            results[p] = (os.path.join(args.out, frame_name(*p)), "")
    else:
        if not os.access(args.capture, os.X_OK):
            sys.exit(f"frame_stats: no capture tool at {args.capture} (build first, or --capture)")
        if not os.path.exists(args.data):
            sys.exit(f"frame_stats: no content at {args.data} (build first, or --data)")
        with Display() as display, ThreadPoolExecutor(max(1, args.jobs)) as pool:
            futures = {p: pool.submit(render, args.capture, args.data, args.size, args.debug,
                                      display.name, p, args.out) for p in points}
            for p, fut in futures.items():
                results[p] = fut.result()

    print(f"{'state':>5} {'program':<10} {'point':>5} {'time s':>8} {'mean':>6} {'p99.5':>5}  file")
    rows, problems = [], []
    for p in points:
        state, label, seconds = p
        path, log = results[p]
        program = PROGRAM_NAMES[shader_id_for_state(state)]
        if log:
            problems.append(f"state {state} {label} ({seconds:.3f} s): {log}")
        if not os.path.exists(path):
            problems.append(f"state {state} {label}: no frame at {path}")
            continue
        try:
            mean, p995 = luma_stats(path)
        except RuntimeError as e:
            problems.append(str(e))
            continue
        rows.append((state, program, label, seconds, mean, p995))
        flag = "" if p995 >= BRIGHT_BAR and mean >= MEAN_BAR else "  <"
        print(f"{state:5d} {program:<10} {label:>5} {seconds:8.3f} {mean:6.1f} {p995:5d}  {path}{flag}")

    for line in problems:
        print("problem: " + line)
    if not rows:
        sys.exit(1)
    bright = sum(1 for r in rows if r[5] >= BRIGHT_BAR)
    low = min(rows, key=lambda r: r[4])
    dark = sum(1 for r in rows if r[4] < MEAN_BAR)
    need = -(-3 * len(rows) // 4)
    print(f"frames: {len(rows)}; p99.5 >= {BRIGHT_BAR}: {bright}/{len(rows)} "
          f"({100.0 * bright / len(rows):.0f} %, bar {need}); "
          f"mean below {MEAN_BAR}: {dark}; lowest mean {low[4]:.1f} (state {low[0]} {low[2]}, {low[1]}); "
          f"mean of means {sum(r[4] for r in rows) / len(rows):.1f}")
    per_program = {}
    for r in rows:
        per_program.setdefault(r[1], []).append(r)
    for name in sorted(per_program):
        rs = per_program[name]
        print(f"  {name:<10} frames {len(rs):2d}  reach {BRIGHT_BAR}: {sum(1 for r in rs if r[5] >= BRIGHT_BAR):2d}"
              f"  mean {min(r[4] for r in rs):5.1f}..{max(r[4] for r in rs):5.1f}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
