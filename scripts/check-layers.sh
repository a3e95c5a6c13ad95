#!/usr/bin/env bash
# check-layers.sh: fails when a source folder includes a header of a folder
# above it, or a header private to the engine. Run by the test suite
# (tests/scripts) and by hand: scripts/check-layers.sh [source-root].
#
# The layers, lowest first; a folder may include its own headers and those of
# lower layers, never those of a folder beside it or above it:
#   0 common, and content's own headers (content/*.h: plain data, such as the
#     list of scene programs, that anything may include)
#   1 platform
#   2 engine
#   3 render, setup
#   4 demo
#   5 warmup
#   6 host
#   7 capture (m3917-capture), content's generators and inspection tools
#     (content/<folder>/)
# tests/, bench/ and fuzz/ sit above everything and are not checked.
#
# Outside engine/ (and tests/, bench/, fuzz/), an engine header must be one of
# LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# The unit a file belongs to, and the unit a header included as "dir/..." is in.
unit_of() {
  local path=$1 top=${1%%/*}
  if [[ $top == content ]]; then
    local rest=${path#content/}
    [[ $rest == */* ]] && echo content-tools || echo content-data
    return
  fi
  echo "$top"
}

rank_of() {
  case $1 in
    common | content-data) echo 0 ;;
    platform) echo 1 ;;
    engine) echo 2 ;;
    render | setup) echo 3 ;;
    demo) echo 4 ;;
    warmup) echo 5 ;;
    host) echo 6 ;;
    capture | content-tools) echo 7 ;;
    *) echo "" ;;
  esac
}

public_headers=$(sed -n '/^set(LUMARACK_PUBLIC_HEADERS/,/)/p' engine/CMakeLists.txt |
  tr ' ()' '\n\n\n' | grep '\.h$' || true)
if [[ -z $public_headers ]]; then
  echo "check-layers: no LUMARACK_PUBLIC_HEADERS list in engine/CMakeLists.txt" >&2
  exit 1
fi

faults=0
while IFS=: read -r file line include; do
  from=$(unit_of "$file")
  from_rank=$(rank_of "$from")
  [[ -z $from_rank ]] && continue
  target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$include")
  [[ $target == */* ]] || continue
  to=$(unit_of "$target")
  to_rank=$(rank_of "$to")
  [[ -z $to_rank ]] && continue
  [[ $from == "$to" ]] && continue
  if ((to_rank >= from_rank)); then
    echo "$file:$line: $from (layer $from_rank) includes $target of $to (layer $to_rank)"
    faults=$((faults + 1))
  fi
  if [[ $to == engine ]] && ! grep -qx "${target#engine/}" <<<"$public_headers"; then
    echo "$file:$line: includes $target, private to the engine"
    faults=$((faults + 1))
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  common platform engine render setup demo warmup host capture content 2>/dev/null || true)

if ((faults > 0)); then
  echo "check-layers: $faults include(s) against the layer order" >&2
  exit 1
fi
echo "check-layers: every include follows the layer order"
