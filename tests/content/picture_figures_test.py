"""The figures of content/inspect/picture_figures.py on small synthetic fixtures:
the shadow figure sees a hard silhouette and not a soft one, its texture
reads are a rectangle texture's linear filtering, and the plateau figure
tells where a staircase lies. Run by ctest: picture_figures_test.py INSPECT_DIR."""

import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else
                os.path.join(os.path.dirname(__file__), "..", "..", "content", "inspect"))
import picture_figures as pf  # noqa: E402

W, H = 320, 180


def disc(radius, cx=W / 2, cy=H / 2):
    y, x = np.mgrid[0:H, 0:W]
    return np.where((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius ** 2, 255, 0).astype(np.uint8)


class ShadowShare(unittest.TestCase):
    def test_table(self):
        y, x = np.mgrid[0:H, 0:W]
        ramp = (x * 255 // (W - 1)).astype(np.uint8)
        soft = np.clip(255 * (1.2 - np.hypot(x - W / 2, y - H / 2) / 60.0), 0, 255).astype(np.uint8)
        # (what, alpha, dx, dy, least share, most share)
        cases = [
            # A sharp disc of radius 50 moved by (30, 20): the crescent outside
            # it, about a third of its area (7850 px) less the blurred rim.
            ("sharp disc, offset", disc(50), 30.0, 20.0, 0.03, 0.06),
            # Not moved, the shadow lies under the scene itself.
            ("sharp disc, no offset", disc(50), 0.0, 0.0, 0.0, 0.0),
            # A scene that covers everything casts nothing on the background.
            ("opaque", np.full((H, W), 255, np.uint8), 30.0, 20.0, 0.0, 0.0),
            # A ramp over the whole width: a shadow of a few levels only.
            ("wide ramp", ramp, 30.0, 20.0, 0.0, 0.0),
            # A disc whose edge fades over 60 px: no hard outline.
            ("soft disc", soft, 30.0, 20.0, 0.0, 0.0),
        ]
        for what, alpha, dx, dy, least, most in cases:
            with self.subTest(what):
                share = pf.shadow_share(alpha, dx, dy, W * pf.BLUR_SPREAD)
                self.assertGreaterEqual(share, least)
                self.assertLessEqual(share, most)

    def test_offset_moves_the_silhouette_down_the_picture_for_a_positive_dy(self):
        # GL's rows run upwards: a tap at +dy texels reads the row above, so
        # the shadow of a disc falls below it in the picture (rows from the top).
        alpha = disc(30)
        texture = alpha[::-1].astype(np.float64)
        moved = pf.sample_rect(texture, 0.0, 40.0)[::-1]
        rows = np.flatnonzero(moved[:, W // 2] > 128)
        self.assertEqual((rows.min(), rows.max()), (H // 2 - 30 + 40, H // 2 + 29 + 40))

    def test_shadow_values_follow_the_music_time(self):
        dx, dy, xoff = pf.shadow_values(1280, 720, 0.0)
        self.assertEqual((dx, dy, xoff), (0.0, 720 * 0.05, 3.2))
        dx, _, _ = pf.shadow_values(1280, 720, 138.0 * np.pi / 10.0)  # 5 t = pi / 2
        self.assertAlmostEqual(dx, 1280 * 0.05, places=3)


class SampleRect(unittest.TestCase):
    def test_linear_reads(self):
        texture = np.array([[0.0, 10.0, 20.0, 30.0]] * 3)
        cases = [
            (0.0, [0, 10, 20, 30]),       # at the texel centres
            (1.0, [10, 20, 30, 30]),      # one texel on, the edge repeated
            (0.5, [5, 15, 25, 30]),       # half way: the mean of two
            (-0.25, [0, 7.5, 17.5, 27.5]),
        ]
        for ox, row in cases:
            with self.subTest(ox=ox):
                np.testing.assert_allclose(pf.sample_rect(texture, ox, 0.0)[1], row)


class PlateauPlace(unittest.TestCase):
    def test_keep_tells_scene_from_background(self):
        # A staircase of 10-row steps on the left half, dithered checkerwise
        # on the right.
        y, x = np.mgrid[0:120, 0:64]
        luma = np.where(x < 32, y // 10, y // 10 + (x + y) % 2)
        left = x < 32
        self.assertEqual(pf.plateau_and_place(luma), (10, 0, 10))
        self.assertEqual(pf.tallest_plateau(luma, left), 10)
        self.assertEqual(pf.tallest_plateau(luma, ~left), 0)


class Command(unittest.TestCase):
    def test_names_each_missing_frame_by_its_program(self):
        # Without frames to read, every mid-state frame of the crystal is
        # named as missing: the programs of the states come from the tree's
        # tables, read before the first state is named.
        script = os.path.join(os.path.dirname(pf.__file__), "picture_figures.py")
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sys.executable, script, "--no-render", "--only", "stills", "--programs", "raymarch2",
                                  "--out", out], capture_output=True, text=True, check=False)
        self.assertNotIn("Traceback", run.stderr)
        self.assertEqual(run.returncode, 1)
        missing = [line for line in run.stdout.splitlines() if line.startswith("problem: state") and "no frame at" in line]
        # The crystal's states 5, 8, 13 (three points), 17, 35 (three) and 44.
        self.assertEqual(len(missing), 10, run.stdout)


if __name__ == "__main__":
    unittest.main()
