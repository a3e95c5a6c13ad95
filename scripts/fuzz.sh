#!/usr/bin/env bash
# fuzz.sh [SECONDS] [LIBFUZZER-OPTION...]: fuzzes the data archive and what the
# show reads from it (images, programs, the song) for SECONDS (default 300).
# Not part of the test command or CI: it takes minutes and its findings are
# inputs to look at, not a pass or a fail.
#
# Installs clang and its sanitizer and libFuzzer runtime if missing, builds the
# tree with clang into build-fuzz/ (or $M3917_FUZZ_BUILD) with AddressSanitizer,
# UndefinedBehaviorSanitizer and coverage instrumentation, makes a few small
# seed inputs (tiny images, a tiny song, ZIPs of them, stored and deflated) and
# runs m3917-fuzz-archive on build-fuzz/fuzz/corpus, which it keeps between
# runs. Findings (crashes, leaks, timeouts, memory blow-ups) are written to
# build-fuzz/fuzz/findings/; replay one with
#   build-fuzz/fuzz/m3917-fuzz-archive build-fuzz/fuzz/findings/FILE
# libFuzzer's lines carry the figures: executions (#N), speed (exec/s) and
# coverage (cov: edges, ft: features, corp: corpus size).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-300}
shift || true

bash scripts/install-deps.sh
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${M3917_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DM3917_SANITIZE=ON -DM3917_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --target m3917-fuzz-archive -j"$(nproc)"

work="$root/$build/fuzz"
mkdir -p "$work/corpus" "$work/findings" "$work/seeds"
seeds="$work/seeds"
if [ ! -f "$seeds/stored.zip" ]; then
  tmp=$(mktemp -d)
  ffmpeg -loglevel error -f lavfi -i "testsrc=s=16x16" -frames:v 1 "$tmp/bg.png"
  ffmpeg -loglevel error -f lavfi -i "testsrc=s=16x16" -frames:v 1 -q:v 5 "$tmp/bg.jpg"
  ffmpeg -loglevel error -f lavfi -i "sine=f=440:d=0.3:r=22050" -ac 1 -c:a libvorbis -q:a 0 "$tmp/song1.ogg"
  printf 'uniform float time;\nvoid main() { gl_FragColor = vec4(time); }\n' > "$tmp/raymarch.glsl"
  cp "$tmp/bg.png" "$tmp/flare.png"
  cp "$tmp/bg.jpg" "$tmp/fg.jpg"
  cp "$tmp/bg.png" "$tmp/bg.png.seed"; cp "$tmp/bg.jpg" "$tmp/bg.jpg.seed"; cp "$tmp/song1.ogg" "$tmp/song1.ogg.seed"
  (cd "$tmp" && zip -q -X -0 stored.zip bg.jpg flare.png fg.jpg raymarch.glsl song1.ogg \
     && zip -q -X -9 deflated.zip bg.jpg flare.png fg.jpg raymarch.glsl song1.ogg)
  cp "$tmp"/*.zip "$tmp"/*.seed "$seeds/"
  rm -rf "$tmp"
fi

# Leaks of the system's libraries, as in the test command's sanitizer pass, and
# the stb faults already known (fuzz/known-library-faults.*), so that what the
# fuzzer reports is new. allocator_may_return_null: a huge allocation fails as
# it would outside the sanitizer (the decoders check for that), instead of
# ending the run.
cat "$root/tests/sanitizer/lsan.supp" "$root/fuzz/known-library-faults.supp" > "$work/lsan.supp"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/fuzz/known-library-faults.ubsan"
# Fork mode: a finding is written to findings/ and fuzzing goes on, so one
# fault does not end the run. The kept findings (fuzz/regressions/) are read
# with the corpus, so each run starts by replaying them.
jobs=${M3917_FUZZ_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
cd "$work"
exec ./m3917-fuzz-archive -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
  -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=20 -max_len=65536 \
  -artifact_prefix="$work/findings/" "$@" corpus seeds "$root/fuzz/regressions"
