#!/usr/bin/env bash
# install_test.sh BUILD-DIR SCRATCH-DIR VERSION: installs the build into
# SCRATCH-DIR/prefix and checks what a desktop and a user see there. Every
# failed check is named; the status is 1 if any failed. Needs a display for
# the capture (ctest runs under Xvfb).
set -uo pipefail
build=$1
scratch=$2
version=$3
prefix=$scratch/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch/empty"
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

app=org.quillbar.M3917
expected=(
  bin/m3917 bin/m3917-capture libexec/m3917/m3917-warm-cache share/m3917/data.pak
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml share/m3917/m3917-kiosk.service
  share/man/man6/m3917.6.gz share/man/man6/m3917-capture.6.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/m3917.png")
done
for f in "${expected[@]}"; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
for f in bin/m3917 bin/m3917-capture libexec/m3917/m3917-warm-cache; do
  [ -x "$prefix/$f" ] || fail "not executable: $f"
done

# Each icon is a PNG of the size its directory names.
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/m3917.png
  [ -f "$icon" ] || continue
  got=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is $got"
done

desktop-file-validate "$prefix/share/applications/$app.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
grep -q "version=\"$version\"" "$prefix/share/metainfo/$app.metainfo.xml" || fail "metainfo release is not $version"
# The photosensitivity warning, naming the option that reduces the flashing,
# in the store's description; and the content rating filled in (OARS has no
# flashing attribute: the description carries it).
metainfo=$prefix/share/metainfo/$app.metainfo.xml
grep -q "flashing lights" "$metainfo" && grep -q -- "--reduced-flashing" "$metainfo" ||
  fail "the metainfo's description has no photosensitivity warning naming --reduced-flashing"
[ "$(grep -c '<content_attribute id="[a-z-]*">none</content_attribute>' "$metainfo")" -ge 27 ] ||
  fail "the metainfo's content rating does not name every OARS attribute"
for page in m3917 m3917-capture; do
  text=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/$page.6.gz" 2>"$scratch/man-$page.err")
  [ -s "$scratch/man-$page.err" ] && { cat "$scratch/man-$page.err"; fail "man warns about $page.6"; }
  grep -q "^NAME" <<<"$text" || fail "man $page.6 has no NAME section"
  grep -q "M3917 $version" <<<"$text" || fail "man $page.6 does not name version $version"
  warning=$(sed -n '/^WARNING/,/^[A-Z]/p' <<<"$text" | tr -s ' \n' '  ')
  grep -q "flashing lights" <<<"$warning" && grep -q -- "--reduced-flashing" <<<"$warning" ||
    fail "man $page.6 has no WARNING section naming --reduced-flashing"
done

# The installed programs, run from an empty directory.
cd "$scratch/empty" || exit 1
got=$("$prefix/bin/m3917" --version)
[ "$got" = "m3917 $version" ] || fail "m3917 --version said \"$got\""
"$prefix/bin/m3917" --help | grep -q "^usage: m3917" || fail "m3917 --help gave no usage"
"$prefix/bin/m3917" --bogus >"$scratch/out.txt" 2>"$scratch/err.txt"
status=$?
[ $status -eq 2 ] || fail "m3917 --bogus exited $status"
grep -q "unknown option \"--bogus\"" "$scratch/err.txt" && grep -q "^usage: m3917" "$scratch/err.txt" ||
  fail "m3917 --bogus: $(cat "$scratch/err.txt")"
[ -s "$scratch/out.txt" ] && fail "m3917 --bogus wrote to standard output"
# A size the display lacks is refused before anything opens, naming what it has.
XDG_CONFIG_HOME="$scratch/config" "$prefix/bin/m3917" --play --size 123x45 >/dev/null 2>"$scratch/err.txt"
status=$?
[ $status -eq 2 ] || fail "m3917 --size 123x45 exited $status"
grep -q "no 123x45 mode; it has" "$scratch/err.txt" || fail "m3917 --size 123x45: $(cat "$scratch/err.txt")"
[ -e "$scratch/config/m3917/settings.ini" ] && fail "a refused run wrote settings.ini"

if ! "$prefix/bin/m3917-capture" frame --at 63.5 --size 160x90 --out frame.png >"$scratch/capture.log" 2>&1; then
  cat "$scratch/capture.log"
  fail "the installed m3917-capture did not write a frame"
fi
[ "$(od -An -c -j1 -N3 frame.png 2>/dev/null | tr -d ' ')" = "PNG" ] || fail "frame.png is not a PNG"

# A cold start of the installed m3917 (its driver cache empty) starts its
# shader-cache helper: the show stamps the cache as warm only after a
# warm-up its helpers filled. Ended by SIGTERM once it plays.
mkdir -p "$scratch/cold"
env XDG_CONFIG_HOME="$scratch/cold/config" XDG_STATE_HOME="$scratch/cold/state" SDL_AUDIODRIVER=dummy \
  MESA_SHADER_CACHE_DIR="$scratch/cold/cache" M3917_WARM_HELPERS=1 \
  "$prefix/bin/m3917" --play --windowed >"$scratch/cold.log" 2>&1 &
cold=$!
for _ in $(seq 1 1200); do
  grep -q "lrkPlaySong(): " "$scratch/cold.log" 2>/dev/null && break
  kill -0 $cold 2>/dev/null || break
  sleep 0.1
done
kill -TERM $cold 2>/dev/null
wait $cold
grep -q "lrkPlaySong(): " "$scratch/cold.log" || { cat "$scratch/cold.log"; fail "the installed m3917 did not start its show"; }
[ -e "$scratch/cold/state/m3917/shader-cache-warm" ] ||
  fail "the installed m3917's cold start ran no shader-cache helper (no warm-cache stamp)"

# m3917 finds the data before anything opens: without a display it gets as
# far as the dialog; without the data it names every place it looked.
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" "$prefix/bin/m3917" >"$scratch/m3917.log" 2>&1
status=$?
[ $status -eq 1 ] || fail "m3917 without a display exited $status"
grep -q "setup dialog could not be opened" "$scratch/m3917.log" || fail "m3917 without a display: $(cat "$scratch/m3917.log")"
mv "$prefix/share/m3917/data.pak" "$scratch/data.pak"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/m3917" >"$scratch/m3917.log" 2>&1
status=$?
[ $status -eq 1 ] || fail "m3917 without its data exited $status"
grep -q "$prefix/share/m3917/data.pak" "$scratch/m3917.log" || fail "m3917 without its data: $(cat "$scratch/m3917.log")"
mv "$scratch/data.pak" "$prefix/share/m3917/data.pak"

[ $failures -eq 0 ] && echo "install layout: all checks passed"
[ $failures -eq 0 ]
