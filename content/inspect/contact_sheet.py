#!/usr/bin/env python3
"""contact_sheet.py: the README's two pictures of the show, made from the build.

docs/contact-sheet.jpg
    The middle frame of every scene state the show reaches (the middle of the
    state's longest run, as frame_stats.py picks it), six across, each
    captured at twice the tile's size and reduced to it by area averaging,
    labelled with its state, program and music time.

docs/supersample-side-by-side.jpg
    One show time drawn plainly and with --supersample 2, side by side at
    640 x 360, and under each a crop of the same 320 x 180 region enlarged
    twice (each pixel a 2 x 2 block): the region where the two differ most,
    which is where the plain frame's edges step and crawl.

Reproducible: m3917-capture writes the same frames every time, and the
frames are put together and encoded by ffmpeg with -bitexact on one thread,
so the same build and ffmpeg give the same bytes. Needs ffmpeg (with
drawtext), fonts-dejavu-core and python3-numpy; without a DISPLAY it starts
its own Xvfb.

  content/inspect/contact_sheet.py                 # both, into docs/
  content/inspect/contact_sheet.py --only sheet --out-dir /tmp/docs
  content/inspect/contact_sheet.py --at 122.284    # another time for the side by side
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
import picture_figures  # noqa: E402  (the PNG reader, the capture runner)

COLUMNS = 6
TILE_W, TILE_H = 400, 225
LABEL_H = 26
SIDE_W, SIDE_H = 640, 360
CROP_W, CROP_H = 320, 180
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
# The crystal at the middle of its longest state: many hard, thin edges
# against the background.
DEFAULT_AT = 122.284
JPEG_QUALITY = "3"  # ffmpeg's -q:v, 2 (best) to 31


def ffmpeg(args):
    cmd = ["ffmpeg", "-v", "error", "-y", "-threads", "1"] + args
    run = subprocess.run(cmd, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"ffmpeg failed: {run.stderr.strip()}")


def write_jpeg(rgb, path):
    """An H x W x 3 uint8 array as a baseline JPEG, 4:4:4, the same bytes every time."""
    h, w, _ = rgb.shape
    cmd = ["ffmpeg", "-v", "error", "-y", "-threads", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
           "-s", f"{w}x{h}", "-i", "-", "-frames:v", "1", "-pix_fmt", "yuvj444p", "-q:v", JPEG_QUALITY,
           "-fflags", "+bitexact", "-flags", "+bitexact", path]
    run = subprocess.run(cmd, input=np.ascontiguousarray(rgb).tobytes(), capture_output=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"ffmpeg could not write {path}: {run.stderr.decode(errors='replace').strip()}")


def labelled(png, text, width, height, out):
    """png reduced to width x height by area averaging, with a strip of text under it, as a PNG."""
    escaped = text.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")
    ffmpeg(["-i", png, "-vf",
            f"scale={width}:{height}:flags=area,pad={width}:{height + LABEL_H}:0:0:color=0x101010,"
            f"drawtext=fontfile={FONT}:text='{escaped}':fontsize=16:fontcolor=0xe0e0e0:x=8:y={height + 5}",
            "-frames:v", "1", "-fflags", "+bitexact", "-flags", "+bitexact", out])


def capture(args, display, seconds, size, out, supersample=1):
    cmd = [args.capture, "frame", "--at", f"{seconds:.3f}", "--out", out, "--size", size]
    if args.data:
        cmd += ["--data", args.data]
    if supersample > 1:
        cmd += ["--supersample", str(supersample)]
    return picture_figures.run_capture(cmd, display)


def make_sheet(args, display, pool, work):
    runs = frame_stats.state_runs(frame_stats.read_scene_cues(args.cues))
    points = [p for p in frame_stats.sample_points(runs) if p[1] == "mid"]
    frames = [os.path.join(work, frame_stats.frame_name(*p)) for p in points]
    jobs = [pool.submit(capture, args, display, p[2], f"{2 * TILE_W}x{2 * TILE_H}", f)
            for p, f in zip(points, frames)]
    problems = [log for log in (j.result() for j in jobs) if log]
    if problems:
        raise RuntimeError("\n".join(problems))
    tiles = []
    for (state, _label, seconds), frame in zip(points, frames):
        program = picture_figures.program_of(state)
        tile = frame[:-4] + "-tile.png"
        labelled(frame, f"state {state}  {program}  {seconds:.3f} s", TILE_W, TILE_H, tile)
        tiles.append(picture_figures.read_rgb(tile))
    rows = (len(tiles) + COLUMNS - 1) // COLUMNS
    sheet = np.full((rows * (TILE_H + LABEL_H), COLUMNS * TILE_W, 3), 0x10, np.uint8)
    for i, tile in enumerate(tiles):
        r, c = divmod(i, COLUMNS)
        sheet[r * (TILE_H + LABEL_H):(r + 1) * (TILE_H + LABEL_H), c * TILE_W:(c + 1) * TILE_W] = tile
    path = os.path.join(args.out_dir, "contact-sheet.jpg")
    write_jpeg(sheet, path)
    return path


def busiest_region(plain, fine):
    """(x, y) of the CROP_W x CROP_H window, on a grid of 16 px, where the two frames differ most."""
    diff = np.abs(plain.astype(np.int32) - fine.astype(np.int32)).sum(axis=2)
    # Sums over every window from the summed-area table.
    table = np.pad(diff.cumsum(axis=0).cumsum(axis=1), ((1, 0), (1, 0)))
    best, where = -1, (0, 0)
    for y in range(0, diff.shape[0] - CROP_H + 1, 16):
        for x in range(0, diff.shape[1] - CROP_W + 1, 16):
            s = table[y + CROP_H, x + CROP_W] - table[y, x + CROP_W] - table[y + CROP_H, x] + table[y, x]
            if s > best:
                best, where = s, (x, y)
    return where


def make_side_by_side(args, display, pool, work):
    size = f"{SIDE_W}x{SIDE_H}"
    plain_png, fine_png = os.path.join(work, "side-plain.png"), os.path.join(work, "side-ss2.png")
    jobs = [pool.submit(capture, args, display, args.at, size, plain_png),
            pool.submit(capture, args, display, args.at, size, fine_png, 2)]
    problems = [log for log in (j.result() for j in jobs) if log]
    if problems:
        raise RuntimeError("\n".join(problems))
    x, y = busiest_region(picture_figures.read_rgb(plain_png), picture_figures.read_rgb(fine_png))
    halves = []
    for png, name in ((plain_png, "plain"), (fine_png, "--supersample 2")):
        top = png[:-4] + "-top.png"
        labelled(png, f"{name}  {args.at:.3f} s", SIDE_W, SIDE_H, top)
        crop = picture_figures.read_rgb(png)[y:y + CROP_H, x:x + CROP_W]
        zoomed = np.repeat(np.repeat(crop, 2, axis=0), 2, axis=1)
        zoomed_png = png[:-4] + "-zoom.png"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        f"{2 * CROP_W}x{2 * CROP_H}", "-i", "-", "-frames:v", "1", zoomed_png],
                       input=np.ascontiguousarray(zoomed).tobytes(), check=True)
        bottom = png[:-4] + "-zoom-labelled.png"
        labelled(zoomed_png, f"{name}, x2 of {CROP_W}x{CROP_H} at {x},{y}", SIDE_W, SIDE_H, bottom)
        halves.append(np.concatenate([picture_figures.read_rgb(top), picture_figures.read_rgb(bottom)]))
    gap = np.full((halves[0].shape[0], 8, 3), 0x10, np.uint8)
    path = os.path.join(args.out_dir, "supersample-side-by-side.jpg")
    write_jpeg(np.concatenate([halves[0], gap, halves[1]], axis=1), path)
    return path


def main():
    ap = argparse.ArgumentParser(description="The contact sheet and the supersampling side by side, for docs/.")
    ap.add_argument("--capture", default=os.path.join(frame_stats.REPO, "build", "m3917-capture"))
    ap.add_argument("--data", default=os.path.join(frame_stats.REPO, "build", "data.pak"))
    ap.add_argument("--out-dir", default=os.path.join(frame_stats.REPO, "docs"))
    ap.add_argument("--work", default="/tmp/contact_sheet", help="directory for the frames (kept)")
    ap.add_argument("--at", type=float, default=DEFAULT_AT, help="the side by side's music time, seconds")
    ap.add_argument("--only", choices=["sheet", "side"], help="only one of the two pictures")
    ap.add_argument("--jobs", type=int, default=4, help="captures run at once")
    ap.add_argument("--cues", default=os.path.join(frame_stats.REPO, "demo", "cue_tables.h"))
    args = ap.parse_args()

    for tool in ("ffmpeg", "ffprobe"):
        if shutil.which(tool) is None:
            sys.exit(f"contact_sheet: {tool} is needed (apt-get install ffmpeg)")
    if not os.path.exists(FONT):
        sys.exit(f"contact_sheet: no font at {FONT} (apt-get install fonts-dejavu-core)")
    if not os.access(args.capture, os.X_OK):
        sys.exit(f"contact_sheet: no capture tool at {args.capture} (build first, or --capture)")
    frame_stats.read_programs(os.path.join(frame_stats.REPO, "content", "scene_programs.h"),
                              os.path.join(frame_stats.REPO, "demo", "frame_values.h"))
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out_dir, exist_ok=True)
    with frame_stats.Display() as display, ThreadPoolExecutor(max(1, args.jobs)) as pool:
        try:
            made = []
            if args.only in (None, "sheet"):
                made.append(make_sheet(args, display.name, pool, args.work))
            if args.only in (None, "side"):
                made.append(make_side_by_side(args, display.name, pool, args.work))
        except RuntimeError as e:
            sys.exit(f"contact_sheet: {e}")
    for path in made:
        print(f"{path}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
