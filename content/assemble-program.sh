#!/usr/bin/env bash
# assemble-program.sh OUT PRELUDE TIMELINE BODY: writes the scene program as
# data.pak holds it: the shared prelude (which starts with the #version line),
# the show's timeline, then the program's own text. The #line directives
# number the three parts as source strings 0, 1 and 2, each from line 1, so a
# compiler message points at the right line of the right file. Written to a
# temporary name and moved into place, so a failed run leaves nothing behind.
set -euo pipefail
out=$1 prelude=$2 timeline=$3 body=$4
for f in "$prelude" "$timeline" "$body"; do
  [ -f "$f" ] || { echo "assemble-program.sh: $f is missing" >&2; exit 1; }
done
tmp="$out.tmp.$$"
{
  cat "$prelude"
  printf '#line 1 1\n'
  cat "$timeline"
  printf '#line 1 2\n'
  cat "$body"
} > "$tmp"
mv -f "$tmp" "$out"
