#!/usr/bin/env bash
# The real program's resident high-water mark (VmHWM) over a whole show,
# started by scripts/play.sh through its setup dialog, as a viewer starts it:
# a 1920 x 1080 window (remembered in a private settings.ini), Play pressed
# with xdotool once the dialog is up. Needs a display of at least that size:
#
#   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bench/host/show_memory.sh [WORKDIR] [m3917 options]
#
# WORKDIR (default: a new temporary directory) holds the settings, the state
# (log, cache stamp) and the driver's shader cache: an empty one is a first
# start, a used one a later start. Prints the exit status, the high-water
# mark and the wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
shift || true
mkdir -p "$work/config/m3917" "$work/state" "$work/cache"
printf '[display]\nsize=1920x1080\nfullscreen=false\non-top=false\n' > "$work/config/m3917/settings.ini"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state MESA_SHADER_CACHE_DIR=$work/cache
export LP_NUM_THREADS=${LP_NUM_THREADS:-8}
start=$(date +%s.%N)
bash "$root/scripts/play.sh" "$@" > "$work/output.txt" 2>&1 &
pid=$!
dialog=$(xdotool search --sync --name '^Quillbar - M3917$' | head -1)
sleep 1
xdotool windowfocus "$dialog" keydown Return sleep 0.1 keyup Return
# play.sh ends in exec: the process it started is the program.
hwm=0
while [ -e "/proc/$pid/status" ]; do
  kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  if [ -n "$kb" ] && [ "$kb" -gt "$hwm" ]; then hwm=$kb; fi
  sleep 0.2
done
status=0
wait "$pid" || status=$?
end=$(date +%s.%N)
awk -v s="$status" -v kb="$hwm" -v t0="$start" -v t1="$end" \
  'BEGIN { printf "exit %d, VmHWM %d kB (%.1f MB, %.1f MiB), %.1f s\n", s, kb, kb * 1024 / 1e6, kb / 1024, t1 - t0 }'
