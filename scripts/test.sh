#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test under
# one Xvfb server (GL tests draw on Mesa's llvmpipe and read pixels back).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${M3917_BUILD:-build}
cd "$build"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j"$(nproc)"
