#!/usr/bin/env bash
# The play command: installs what is missing, builds, and starts the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/m3917 "$@"
