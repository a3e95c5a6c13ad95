#!/usr/bin/env bash
# soak.sh: the exhibition mode left running. Plays `m3917 --loop --debug` on
# an Xvfb of its own at 640 x 480 for N passes of a show shortened to
# SHOW_MS of music (M3917_TEST_SHOW_MS, the loop's test setting), and prints
# the program's resident memory as each pass ends. It then checks that from
# the end of the second pass on the memory grows by no more than 1 MiB over
# all later passes, and that no OpenGL error was logged; exit status 0 when
# both hold, 1 when not, 2 for bad arguments.
#
#   bench/soak/soak.sh PASSES [SHOW_MS]     (default SHOW_MS 8000)
#
# The program is $M3917_BUILD/m3917 (default build/) with the build's
# data.pak. Memory is VmRSS of /proc/PID/status, read when the log says the
# show starts again.
set -euo pipefail
cd "$(dirname "$0")/../.."

passes=${1:-}
show_ms=${2:-8000}
if ! [[ "$passes" =~ ^[0-9]+$ ]] || [ "$passes" -lt 3 ] || ! [[ "$show_ms" =~ ^[0-9]+$ ]]; then
  echo "usage: bench/soak/soak.sh PASSES [SHOW_MS]   (PASSES at least 3)" >&2
  exit 2
fi
build=${M3917_BUILD:-build}
program="$build/m3917"
[ -x "$program" ] || { echo "soak.sh: no $program (build it first)" >&2; exit 2; }

work=$(mktemp -d)
server=""
show=""
cleanup() {
  [ -n "$show" ] && kill "$show" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb names its display on the descriptor given.
Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || { echo "soak.sh: Xvfb did not start" >&2; exit 1; }

export DISPLAY="$display" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache" SDL_AUDIODRIVER=dummy M3917_TEST_SHOW_MS="$show_ms"
"$program" --loop --play --windowed --debug --data "$build/data.pak" 2>"$work/log" >/dev/null &
show=$!

echo "m3917 --loop --debug at 640x480 under Xvfb, $passes passes of a show cut to $show_ms ms"
printf '%6s %12s %12s\n' pass 'seconds' 'VmRSS kB'
started=$(date +%s.%N)
declare -a rss
seen=0
while [ "$seen" -lt "$passes" ]; do
  kill -0 "$show" 2>/dev/null || { echo "soak.sh: m3917 ended early:" >&2; tail -n 20 "$work/log" >&2; exit 1; }
  now=$(grep -c "The show starts again" "$work/log" || true)
  if [ "$now" -gt "$seen" ]; then
    seen=$now
    kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$show/status")
    rss[$seen]=$kb
    printf '%6d %12.1f %12d\n' "$seen" "$(awk -v a="$(date +%s.%N)" -v b="$started" 'BEGIN { print a - b }')" "$kb"
  fi
  sleep 0.05
done
kill -TERM "$show"
wait "$show" || true
show=""

errors=$(grep -c "OpenGL error 0x" "$work/log" || true)
base=${rss[2]}
most=$base
for ((i = 3; i <= passes; i++)); do [ "${rss[$i]}" -gt "$most" ] && most=${rss[$i]}; done
growth=$((most - base))
echo "after pass 2: $base kB; most after it: $most kB; growth $growth kB (bound 1024 kB)"
echo "OpenGL errors logged: $errors"
echo "last line of the log: $(tail -n 1 "$work/log")"
[ "$growth" -le 1024 ] && [ "$errors" -eq 0 ]
