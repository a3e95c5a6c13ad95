#!/usr/bin/env bash
# assemble-program.sh OUT PRELUDE TIMELINE BODY [SHARED...]: writes the scene
# program as data.pak holds it: the shared prelude (which starts with the
# #version line), the show's timeline, the shared files that need the
# timeline (the text font, the beat's accents), then the program's own text.
# The #line directives number the parts as source strings: the prelude 0,
# the timeline 1, the program 2 and the shared files 3, 4 ... in the order
# given, each from line 1, so a compiler message points at the right line of
# the right file. Written to a temporary name and moved into place, so a
# failed run leaves nothing behind.
set -euo pipefail
out=$1 prelude=$2 timeline=$3 body=$4
shift 4
for f in "$prelude" "$timeline" "$body" "$@"; do
  [ -f "$f" ] || { echo "assemble-program.sh: $f is missing" >&2; exit 1; }
done
tmp="$out.tmp.$$"
{
  cat "$prelude"
  printf '#line 1 1\n'
  cat "$timeline"
  n=3
  for shared in "$@"; do
    printf '#line 1 %d\n' "$n"
    cat "$shared"
    n=$((n + 1))
  done
  printf '#line 1 2\n'
  cat "$body"
} > "$tmp"
mv -f "$tmp" "$out"
