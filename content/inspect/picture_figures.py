#!/usr/bin/env python3
"""picture_figures.py: crawl, banding, clipped-highlight and shadow figures of the show.

Four figures, each printed per frame or per program with a summary line,
and at the end one table of every figure's worst per program (with
--with-2x, the crawl at --supersample 2 as a column of its own):

crawl (per sequence)
    12 consecutive frames at 60 fps, 1280x720, from the middle of each
    program's longest state run, and of every state run longer than 3 s
    (the state spans as frame_stats.py reads them): the crystal's worst,
    state 35, is not its longest. Y is Rec. 601 luma of the PNG bytes (0.299 R + 0.587 G + 0.114 B,
    not rounded). For each t of 0..9 the second temporal difference
    D = |Y[t+1] - (Y[t] + Y[t+2]) / 2| is taken at every pixel, and the same
    figure B of the frames averaged over 4x4 boxes (each box's mean repeated
    back over its 16 pixels). The crawl is the share of the 10 x W x H values
    where D - B exceeds 40 levels. Steady motion has a small D; pulses,
    fades and large-area changes are in B too and cancel; grain stays under
    40. What is left is change at the size of a pixel from one frame to the
    next: shimmer, crawl, sparkle.

plateau (per mid-state frame)
    Stepped shading on a smooth gradient. In every column, a run of rows of
    the same luma (rounded to 0..255 as frame_stats.py rounds it) is a step
    of a staircase when the pixel above the run and the pixel below it differ
    from the run by 1 to 8 levels in opposite directions (the shading goes on
    rising or falling through it; a larger jump is an edge, not a step). A
    plateau of height h is a row where at least 8 side-by-side pixels all lie
    in such steps of at least h rows: a band across the gradient, not one
    column's coincidence. The figure is the tallest h in the frame (0 for
    none). Dithered output breaks the runs up, so a good picture gives 3 or
    less. With the scene's alpha at hand (the shadow figure renders it), the
    tallest plateau is also told apart by where it lies: "in scene" counts
    only the pixels where the program's alpha is 0.5 or more (its own
    shading, as the compositor's passes carry it), "on bg" the others (the
    background image, the grain and shadow over it).

bright (per mid-state frame)
    The share of pixels whose rounded luma is 254 or more: highlights clipped
    flat instead of rolling off.

shadow (per mid-state frame)
    The scene's silhouette thrown hard on the background. The compositor
    darkens what lies under the scene by the scene's alpha blurred over eight
    taps (xoff = width x 0.0025 to either side and diagonally, the middle
    left out), offset by (width, height) x 0.05 x (sin 5t, cos 5t) with t the
    music time over 138 s, times 0.53, rounded to 8 bits: the same taps,
    offset and strength as render/composite_program.cpp and
    demo/frame_values.cpp. The figure is the share of pixels where that
    shadow's alpha exceeds the scene's own alpha by more than 0.5: a dark,
    sharp copy of the scene's outline where the background shows. The
    scene's alpha comes from m3917-shader-preview --alpha at the frame's
    state and music time (its beat phase is modelled, so the alpha is the
    show's to within a beat's flicker). Printed per frame, with the worst
    per program.

The mid-state frames are frame_stats.py's (the middle of each state's
longest run, and its 20 % and 80 % points when it lasts over 3 s). Needs
python3-numpy and ffmpeg; renders with the build's m3917-capture and
m3917-shader-preview (under its own Xvfb when there is no DISPLAY), or
re-reads the PNGs with --no-render.

  content/inspect/picture_figures.py                      # everything, build/
  content/inspect/picture_figures.py --supersample 2      # capture at 2x
  content/inspect/picture_figures.py --with-2x            # and the crawl at 2x too, in the summary
  content/inspect/picture_figures.py --only crawl --programs raymarch2
  content/inspect/picture_figures.py --only plateau       # also: bright, shadow, stills (all three)
  content/inspect/picture_figures.py --no-render --out /tmp/picture_figures
"""

import argparse
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_stats  # noqa: E402  (the state spans, the programs, the Xvfb)

CRAWL_FRAMES = 12
CRAWL_FPS = 60
CRAWL_LEVELS = 40.0
BOX = 4
STEP_MAX = 8
BAND_WIDTH = 8
PLATEAU_BAR = 3
BRIGHT_LEVEL = 254
BRIGHT_BAR = 0.005
CRAWL_BAR = 0.005
SHADOW_STRENGTH = 0.53   # kShadowStrength of render/composite_constants.h
SHADOW_SWING = 0.05      # the offset's radius, a part of the width and height
BLUR_SPREAD = 0.0025     # the taps' distance, a part of the width
EFFECT_SPAN_MS = 138000  # t = music time over the effect's span
SHADOW_OVER = 0.5
SCENE_ALPHA = 0.5
# The eight taps of the blur, in units of xoff, in the compositor's order.
SHADOW_TAPS = ((-1, 0), (1, 0), (-1, -1), (0, -1), (1, -1), (-1, 1), (0, 1), (1, 1))


def read_rgb(png):
    """The PNG as an H x W x 3 uint8 array, decoded by ffmpeg."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", png],
                           capture_output=True, text=True, check=False)
    if probe.returncode != 0 or not probe.stdout.strip():
        raise RuntimeError(f"ffprobe could not read {png}: {probe.stderr.strip()}")
    width, height = (int(v) for v in probe.stdout.strip().split(",")[:2])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=False)
    if raw.returncode != 0 or len(raw.stdout) != width * height * 3:
        raise RuntimeError(f"ffmpeg could not decode {png}: {raw.stderr.decode(errors='replace').strip()}")
    return np.frombuffer(raw.stdout, dtype=np.uint8).reshape(height, width, 3)


def luma(rgb):
    rgb = rgb.astype(np.float64)
    return 0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]


def rounded_luma(rgb):
    rgb = rgb.astype(np.int64)
    return (299 * rgb[..., 0] + 587 * rgb[..., 1] + 114 * rgb[..., 2] + 500) // 1000


def box_averaged(y):
    """y averaged over BOX x BOX boxes, each mean repeated over its box (edges cropped to whole boxes)."""
    h, w = (y.shape[0] // BOX) * BOX, (y.shape[1] // BOX) * BOX
    y = y[:h, :w]
    means = y.reshape(h // BOX, BOX, w // BOX, BOX).mean(axis=(1, 3))
    return np.repeat(np.repeat(means, BOX, axis=0), BOX, axis=1)


def crawl_share(frames):
    """Share of pixel-differences where the second temporal difference beats the box-averaged one by > 40."""
    ys = [luma(f) for f in frames]
    h, w = (ys[0].shape[0] // BOX) * BOX, (ys[0].shape[1] // BOX) * BOX
    ys = [y[:h, :w] for y in ys]
    boxes = [box_averaged(y) for y in ys]
    over, total = 0, 0
    for t in range(len(ys) - 2):
        d = np.abs(ys[t + 1] - (ys[t] + ys[t + 2]) / 2.0)
        b = np.abs(boxes[t + 1] - (boxes[t] + boxes[t + 2]) / 2.0)
        over += int(np.count_nonzero(d - b > CRAWL_LEVELS))
        total += d.size
    return over / total


def step_heights(y):
    """Per pixel: the height of the staircase step (see the header) it lies in, else 0."""
    h, w = y.shape
    heights = np.zeros((h, w), dtype=np.int32)
    for x in range(w):
        col = y[:, x]
        # Runs of equal values: starts and lengths.
        change = np.flatnonzero(np.diff(col)) + 1
        starts = np.concatenate(([0], change))
        ends = np.concatenate((change, [h]))
        for s, e in zip(starts, ends):
            if s == 0 or e == h or e - s < 2:
                continue
            up = int(col[s - 1]) - int(col[s])
            down = int(col[e]) - int(col[s])
            if 1 <= abs(up) <= STEP_MAX and 1 <= abs(down) <= STEP_MAX and (up > 0) != (down > 0):
                heights[s:e, x] = e - s
    return heights


def plateau_and_place(y, keep=None):
    """(h, x, y): the tallest h such that some row has BAND_WIDTH side-by-side pixels in steps of at least h
    rows (only pixels where the boolean array keep is true, when given), and where that band starts."""
    heights = step_heights(y)
    if keep is not None:
        heights = np.where(keep, heights, 0)
    w = heights.shape[1]
    if w < BAND_WIDTH:
        return 0, 0, 0
    # The least height over every window of BAND_WIDTH pixels along a row.
    least = heights[:, 0:w - BAND_WIDTH + 1].copy()
    for k in range(1, BAND_WIDTH):
        least = np.minimum(least, heights[:, k:w - BAND_WIDTH + 1 + k])
    row, col = np.unravel_index(int(least.argmax()), least.shape)
    return int(least[row, col]), int(col), int(row)


def tallest_plateau(y, keep=None):
    return plateau_and_place(y, keep)[0]


def sample_rect(texture, ox, oy):
    """texture (rows from the bottom, as GL stores it) sampled at every pixel's centre moved by (ox, oy)
    texels, filtered linearly with the edge texels repeated, as a rectangle texture's GL_LINEAR reads it."""
    h, w = texture.shape

    def axis(n, offset):
        # Pixel k samples at k + 0.5 + offset: texels i0 and i0 + 1 with weight f on the second.
        pos = np.arange(n) + offset
        i0 = np.floor(pos).astype(np.int64)
        f = pos - i0
        return np.clip(i0, 0, n - 1), np.clip(i0 + 1, 0, n - 1), f

    x0, x1, fx = axis(w, ox)
    y0, y1, fy = axis(h, oy)
    top = texture[y0][:, x0] * (1 - fx) + texture[y0][:, x1] * fx
    bottom = texture[y1][:, x0] * (1 - fx) + texture[y1][:, x1] * fx
    return top * (1 - fy)[:, None] + bottom * fy[:, None]


def to_bytes(v):
    """A colour's 8-bit store: to the nearest step, a tie to the even one."""
    return np.round(np.clip(v, 0.0, 1.0) * 255.0)


def shadow_values(width, height, seconds):
    """(dx, dy, xoff) in texels: the shadow's offset and the blur's tap distance at this music time."""
    t = np.float32(round(seconds * 1000.0) / EFFECT_SPAN_MS)
    dx = width * float(np.sin(5.0 * t)) * SHADOW_SWING
    dy = height * float(np.cos(5.0 * t)) * SHADOW_SWING
    return dx, dy, width * BLUR_SPREAD


def shadow_share(alpha, dx, dy, xoff):
    """Share of pixels where the compositor's shadow alpha beats the scene's alpha by more than 0.5.
    alpha: the scene's alpha, 0..255, rows from the top (as the PNG has them)."""
    texture = alpha[::-1].astype(np.float64) / 255.0
    blurred = np.zeros_like(texture)
    for tx, ty in SHADOW_TAPS:
        blurred += sample_rect(texture, dx + tx * xoff, dy + ty * xoff) * 0.125
    shadow = to_bytes(blurred * SHADOW_STRENGTH) / 255.0
    return float(np.count_nonzero(shadow - texture > SHADOW_OVER)) / texture.size


def read_grey(png):
    """A grey PNG as an H x W uint8 array."""
    return read_rgb(png)[..., 0]


def program_of(state):
    return frame_stats.PROGRAM_NAMES[frame_stats.shader_id_for_state(state)]


def bright_share(rgb):
    return float(np.count_nonzero(rounded_luma(rgb) >= BRIGHT_LEVEL)) / (rgb.shape[0] * rgb.shape[1])


def crawl_runs(runs):
    """(program, state, start ms, end ms): each program's longest run and every run over 3 s, by time."""
    best = {}
    for state, start, end in runs:
        name = frame_stats.PROGRAM_NAMES[frame_stats.shader_id_for_state(state)]
        if name not in best or end - start > best[name][3] - best[name][2]:
            best[name] = (name, state, start, end)
    chosen = set(best.values())
    for state, start, end in runs:
        if end - start > frame_stats.LONG_STATE_MS:
            chosen.add((frame_stats.PROGRAM_NAMES[frame_stats.shader_id_for_state(state)], state, start, end))
    return sorted(chosen, key=lambda r: r[2])


def capture_env(display):
    env = dict(os.environ, DISPLAY=display)
    env.setdefault("LP_NUM_THREADS", "2")
    return env


def run_capture(cmd, display):
    run = subprocess.run(cmd, capture_output=True, text=True, env=capture_env(display), check=False)
    faults = [line for line in run.stderr.splitlines() if frame_stats.FAULT_WORDS.search(line)]
    if run.returncode != 0:
        return f"capture failed ({run.returncode}): {run.stderr.strip()}"
    return "\n    ".join(faults)


def extra_args(args, supersample=None):
    extra = ["--size", args.size]
    if args.data:
        extra += ["--data", args.data]
    supersample = args.supersample if supersample is None else supersample
    if supersample > 1:
        extra += ["--supersample", str(supersample)]
    if args.low_res:
        extra.append("--low-res")
    return extra


def crawl_dir(args, name, supersample=None):
    """The frames of one crawl sequence; the --with-2x ones in a folder of their own."""
    return os.path.join(args.out, f"crawl-{name}" if supersample is None else f"crawl{supersample}x-{name}")


def render_sequence(args, display, name, start_seconds, supersample=None):
    out = crawl_dir(args, name, supersample)
    # Half a frame short of the 13th, so exactly 12 frames are in the range.
    to = start_seconds + (CRAWL_FRAMES - 0.5) / CRAWL_FPS
    cmd = [args.capture, "frames", "--from", f"{start_seconds:.3f}", "--to", f"{to:.4f}",
           "--fps", str(CRAWL_FPS), "--out", out, "--replace"] + extra_args(args, supersample)
    return run_capture(cmd, display)


def crawl_figure(args, starts, problems, supersample=None):
    """Prints the crawl of every sequence; returns the worst per program."""
    title = "crawl" if supersample is None else f"crawl at --supersample {supersample}"
    print(f"{title}: {CRAWL_FRAMES} frames at {CRAWL_FPS} fps from the middle of each program's longest state "
          f"and of every state over {frame_stats.LONG_STATE_MS / 1000:.0f} s")
    print(f"{'program':<10} {'state':>5} {'from s':>8} {'crawl %':>8}")
    per_program = {}
    for key, (name, state, start) in starts.items():
        paths = sequence_frames(crawl_dir(args, key, supersample))
        if len(paths) < CRAWL_FRAMES:
            problems.append(f"{title} {key}: {len(paths)} frames, {CRAWL_FRAMES} needed")
            continue
        share = crawl_share([read_rgb(p) for p in paths])
        per_program[name] = max(per_program.get(name, 0.0), share)
        flag = "  <" if share > CRAWL_BAR else ""
        print(f"{name:<10} {state:5d} {start:8.3f} {100 * share:8.2f}{flag}")
    print(f"{title}, worst per program: " +
          ", ".join(f"{n} {100 * v:.2f} %" for n, v in sorted(per_program.items())))
    worst = max(per_program.values(), default=0.0)
    print(f"{title}: worst {100 * worst:.2f} % (bar {100 * CRAWL_BAR:.2f} %)")
    return per_program


def print_summary(programs, crawl, crawl2x, stills):
    """One line per program with the worst of every figure measured ("-": not measured)."""
    def percent(table, name, key=None):
        if table is None or name not in table:
            return "-"
        value = table[name] if key is None else table[name].get(key)
        return "-" if value is None else f"{100 * value:.2f}"

    def rows(name, key):
        value = stills.get(name, {}).get(key) if stills is not None else None
        return "-" if value is None else str(value)

    print("summary, worst per program:")
    print(f"{'program':<10} {'crawl %':>8} {'crawl 2x %':>10} {'plateau':>7} {'in scene':>8} {'on bg':>5} "
          f"{'254+ %':>7} {'shadow %':>8}")
    for name in programs:
        print(f"{name:<10} {percent(crawl, name):>8} {percent(crawl2x, name):>10} {rows(name, 'plateau'):>7} "
              f"{rows(name, 'in scene'):>8} {rows(name, 'on bg'):>5} {percent(stills, name, 'bright'):>7} "
              f"{percent(stills, name, 'shadow'):>8}")


def render_still(args, display, point):
    state, label, seconds = point
    path = os.path.join(args.out, frame_stats.frame_name(state, label, seconds))
    cmd = [args.capture, "frame", "--at", f"{seconds:.3f}", "--out", path] + extra_args(args)
    return run_capture(cmd, display)


def alpha_name(program, state, seconds):
    return f"{program}-s{state}-{round(seconds * 1000.0)}-alpha.png"


def render_alphas(args, display, program, points):
    """The scene's alpha at every point of one program, by m3917-shader-preview --alpha."""
    source = os.path.join(args.programs_dir, f"{program}.glsl")
    cmd = [args.preview, "--data", args.data, "--size", args.size, "--alpha", "--out", os.path.join(args.out, "alpha")]
    for state, _label, seconds in points:
        cmd += ["--shot", f"{state}:{round(seconds * 1000.0)}"]
    return run_capture(cmd + [source], display)


def sequence_frames(directory):
    names = sorted(n for n in os.listdir(directory) if n.startswith("frame-") and n.endswith(".png"))
    return [os.path.join(directory, n) for n in names[:CRAWL_FRAMES]]


def main():
    ap = argparse.ArgumentParser(description="Crawl, banding plateaus and clipped highlights of the show's frames.")
    ap.add_argument("--capture", default=os.path.join(frame_stats.REPO, "build", "m3917-capture"))
    ap.add_argument("--data", default=os.path.join(frame_stats.REPO, "build", "data.pak"))
    ap.add_argument("--out", default="/tmp/picture_figures", help="directory for the PNGs (kept)")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--supersample", type=int, default=1, help="pass --supersample N to the captures")
    ap.add_argument("--low-res", action="store_true", help="pass --low-res to the captures")
    ap.add_argument("--with-2x", action="store_true",
                    help="also the crawl at --supersample 2, for the summary's \"crawl 2x\" column")
    ap.add_argument("--jobs", type=int, default=4, help="captures run at once")
    ap.add_argument("--preview", default=os.path.join(frame_stats.REPO, "build", "content", "m3917-shader-preview"))
    ap.add_argument("--programs-dir", default=os.path.join(frame_stats.REPO, "build", "content", "stage", "programs"),
                    help="the packed program texts the shader preview renders (for the shadow figure)")
    ap.add_argument("--only", choices=["crawl", "stills", "plateau", "bright", "shadow"],
                    help="only this figure (stills: plateau, bright and shadow)")
    ap.add_argument("--programs", help="only these programs, e.g. raymarch2,raymarch")
    ap.add_argument("--no-render", action="store_true", help="read the PNGs already in --out")
    ap.add_argument("--cues", default=os.path.join(frame_stats.REPO, "demo", "cue_tables.h"))
    args = ap.parse_args()

    frame_stats.read_programs(os.path.join(frame_stats.REPO, "content", "scene_programs.h"),
                              os.path.join(frame_stats.REPO, "demo", "frame_values.h"))
    runs = frame_stats.state_runs(frame_stats.read_scene_cues(args.cues))
    wanted = None
    if args.programs:
        wanted = set(frame_stats.parse_list(args.programs, str))
        unknown = wanted - set(frame_stats.PROGRAM_NAMES)
        if unknown:
            sys.exit(f"picture_figures: no program named {', '.join(sorted(unknown))}")
    sequences = [r for r in crawl_runs(runs) if wanted is None or r[0] in wanted]
    points = [p for p in frame_stats.sample_points(runs)
              if wanted is None or frame_stats.PROGRAM_NAMES[frame_stats.shader_id_for_state(p[0])] in wanted]
    do_crawl = args.only in (None, "crawl")
    do_stills = args.only in (None, "stills", "plateau", "bright", "shadow")
    do_alpha = args.only in (None, "stills", "plateau", "shadow")
    for tool in ("ffmpeg", "ffprobe"):
        if shutil.which(tool) is None:
            sys.exit(f"picture_figures: {tool} is needed to decode the frames (apt-get install ffmpeg)")
    os.makedirs(args.out, exist_ok=True)

    # The crawl sequences start at the middle of the run, rounded to the ms.
    starts = {f"{n}-state{st:02d}": (n, st, round((s + e) / 2.0) / 1000.0) for n, st, s, e in sequences}
    problems = []
    if not args.no_render:
        if not os.access(args.capture, os.X_OK):
            sys.exit(f"picture_figures: no capture tool at {args.capture} (build first, or --capture)")
        with frame_stats.Display() as display, ThreadPoolExecutor(max(1, args.jobs)) as pool:
            jobs = []
            if do_crawl:
                jobs += [(f"crawl {k}", pool.submit(render_sequence, args, display.name, k, starts[k][2]))
                         for k in starts]
            if do_crawl and args.with_2x:
                jobs += [(f"crawl 2x {k}", pool.submit(render_sequence, args, display.name, k, starts[k][2], 2))
                         for k in starts]
            if do_stills and args.only != "shadow":
                jobs += [(f"frame {p[2]:.3f} s", pool.submit(render_still, args, display.name, p)) for p in points]
            if do_alpha:
                if not os.access(args.preview, os.X_OK):
                    sys.exit(f"picture_figures: no shader preview at {args.preview} (build the target "
                             "m3917-shader-preview, or --preview)")
                by_program = {}
                for p in points:
                    by_program.setdefault(program_of(p[0]), []).append(p)
                jobs += [(f"alpha {name}", pool.submit(render_alphas, args, display.name, name, pts))
                         for name, pts in sorted(by_program.items())]
            for label, fut in jobs:
                log = fut.result()
                if log:
                    problems.append(f"{label}: {log}")

    crawl = crawl2x = stills = None
    if do_crawl:
        crawl = crawl_figure(args, starts, problems)
    if do_crawl and args.with_2x:
        crawl2x = crawl_figure(args, starts, problems, 2)

    if do_stills:
        show_plateau = args.only in (None, "stills", "plateau")
        show_bright = args.only in (None, "stills", "bright")
        head = f"{'state':>5} {'program':<10} {'point':>5} {'time s':>8}"
        if show_plateau:
            head += f" {'plateau':>7} {'in scene':>8} {'on bg':>5} {'at x,y':>9}"
        if show_bright:
            head += f" {'254+ %':>7}"
        if do_alpha:
            head += f" {'shadow %':>8}"
        print(head)
        tallest, brightest, darkest, rows = 0, 0.0, 0.0, 0
        worst = {}  # program: the worst of each figure
        for p in points:
            state, label, seconds = p
            program = program_of(state)
            alpha = None
            if do_alpha:
                alpha_path = os.path.join(args.out, "alpha", alpha_name(program, state, seconds))
                if os.path.exists(alpha_path):
                    alpha = read_grey(alpha_path)
                else:
                    problems.append(f"state {state} {label}: no scene alpha at {alpha_path}")
            line = f"{state:5d} {program:<10} {label:>5} {seconds:8.3f}"
            flag = False
            figures = worst.setdefault(program, {})
            if show_plateau or show_bright:
                path = os.path.join(args.out, frame_stats.frame_name(state, label, seconds))
                if not os.path.exists(path):
                    problems.append(f"state {state} {label}: no frame at {path}")
                    continue
                rgb = read_rgb(path)
            if show_plateau:
                y = rounded_luma(rgb)
                plateau, x_at, y_at = plateau_and_place(y)
                tallest = max(tallest, plateau)
                figures["plateau"] = max(figures.get("plateau", 0), plateau)
                flag |= plateau > PLATEAU_BAR
                in_scene = on_bg = "-"
                if alpha is not None and alpha.shape == y.shape:
                    covered = alpha >= SCENE_ALPHA * 255.0
                    in_scene, on_bg = tallest_plateau(y, covered), tallest_plateau(y, ~covered)
                    figures["in scene"] = max(figures.get("in scene", 0), in_scene)
                    figures["on bg"] = max(figures.get("on bg", 0), on_bg)
                line += f" {plateau:7d} {in_scene:>8} {on_bg:>5} {f'{x_at},{y_at}':>9}"
            if show_bright:
                bright = bright_share(rgb)
                brightest = max(brightest, bright)
                figures["bright"] = max(figures.get("bright", 0.0), bright)
                flag |= bright > BRIGHT_BAR
                line += f" {100 * bright:7.2f}"
            if do_alpha:
                share = "-"
                if alpha is not None:
                    h, w = alpha.shape
                    value = shadow_share(alpha, *shadow_values(w, h, seconds))
                    darkest = max(darkest, value)
                    figures["shadow"] = max(figures.get("shadow", 0.0), value)
                    share = f"{100 * value:.2f}"
                line += f" {share:>8}"
            rows += 1
            print(line + ("  <" if flag else ""))
        if show_plateau:
            print("plateau, tallest per program (in scene / on bg): " +
                  ", ".join(f"{n} {f.get('plateau', '-')} ({f.get('in scene', '-')} / {f.get('on bg', '-')})"
                            for n, f in sorted(worst.items())))
        if do_alpha:
            print("shadow, worst per program: " +
                  ", ".join(f"{n} {100 * f.get('shadow', 0.0):.2f} %" for n, f in sorted(worst.items())))
        summary = f"frames: {rows}"
        if show_plateau:
            summary += f"; tallest plateau {tallest} rows (bar {PLATEAU_BAR})"
        if show_bright:
            summary += f"; most at {BRIGHT_LEVEL}+ {100 * brightest:.2f} % (bar {100 * BRIGHT_BAR:.1f} %)"
        if do_alpha:
            summary += f"; most shadow on the background {100 * darkest:.2f} %"
        print(summary)
        stills = worst

    measured = sorted(set(crawl or {}) | set(crawl2x or {}) | set(stills or {}))
    print_summary(measured, crawl, crawl2x, stills)

    for line in problems:
        print("problem: " + line)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
