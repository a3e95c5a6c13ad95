#!/usr/bin/env bash
# make-pak.sh OUT FILE...: packs the given files, under their base names and in
# the order given, into the ZIP archive OUT, so that the same inputs always give
# the same bytes. The files are copied to a scratch directory first (the build's
# own outputs keep their times, so nothing is rebuilt needlessly); there each
# copy gets the time 1980-01-01 00:00 UTC (the earliest a ZIP entry can hold)
# and the same permissions, and zip leaves out extra attributes (-X) and
# directory entries (-D). The archive is written to a temporary name and then
# moved into place, so a failed run never leaves a half-written archive.
set -euo pipefail
out=$(realpath -m "$1")
shift
export TZ=UTC
scratch="$out.d"
tmp="$out.tmp.zip"
rm -rf "$scratch" "$tmp"
mkdir -p "$scratch"
names=()
for f in "$@"; do
  [ -f "$f" ] || { echo "make-pak.sh: $f is missing" >&2; exit 1; }
  name=$(basename "$f")
  cp "$f" "$scratch/$name"
  chmod 0644 "$scratch/$name"
  touch -d @315532800 "$scratch/$name"
  names+=("$name")
done
(cd "$scratch" && zip -X -D -9 -q "$tmp" "${names[@]}")
mv -f "$tmp" "$out"
rm -rf "$scratch"
