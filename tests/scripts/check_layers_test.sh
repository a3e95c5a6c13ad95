#!/usr/bin/env bash
# check_layers_test.sh SOURCE-ROOT SCRATCH-DIR: scripts/check-layers.sh passes
# on the tree itself, and on small fixture trees it fails on exactly the
# include that goes against the layer order (a folder including one above it
# or beside it, the engine's private header from outside) and passes on the
# same tree without it.
set -uo pipefail
root=$1
scratch=$2
check=$root/scripts/check-layers.sh
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! out=$(bash "$check" "$root" 2>&1); then
  echo "$out"
  fail "the source tree itself breaks the layer order"
fi

# A fixture: the folders with one header each, every include allowed, plus
# the engine's public list. FILE and LINE are then added to break it.
make_tree() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"/{common,platform,engine,render,setup,demo,warmup,host,capture,content/song,tests/x}
  printf 'set(LUMARACK_PUBLIC_HEADERS\n  lumarack.h\n  log.h)\n' >"$dir/engine/CMakeLists.txt"
  for f in common/a.h platform/a.h engine/lumarack.h engine/log.h engine/internal.h render/a.h \
           setup/a.h demo/a.h warmup/a.h host/a.h capture/a.h content/scene_programs.h content/song/a.h; do
    echo '#pragma once' >"$dir/$f"
  done
  echo '#include "common/a.h"' >>"$dir/platform/a.h"
  echo '#include "content/scene_programs.h"' >>"$dir/render/a.h"
  echo '#include "engine/lumarack.h"' >>"$dir/setup/a.h"
  printf '#include "render/a.h"\n#include "setup/a.h"\n' >>"$dir/demo/a.h"
  echo '#include "demo/a.h"' >>"$dir/warmup/a.h"
  printf '#include "warmup/a.h"\n#include "engine/log.h"\n' >>"$dir/host/a.h"
  echo '#include "host/a.h"' >>"$dir/capture/a.h"
  echo '#include "demo/a.h"' >>"$dir/content/song/a.h"
  echo '#include "engine/internal.h"' >>"$dir/engine/log.h"
  # Tests may include anything.
  printf '#include "capture/a.h"\n#include "engine/internal.h"\n' >"$dir/tests/x/t.cpp"
}

make_tree "$scratch/clean"
if ! out=$(bash "$check" "$scratch/clean" 2>&1); then
  echo "$out"
  fail "the clean fixture is refused"
fi

# Each row: the file that gets the include, the include, and what the
# message must name.
cases=(
  'engine/a.cpp|#include "host/a.h"|engine/a.cpp:2: engine (layer 2) includes host/a.h'
  'render/b.cpp|#include "setup/a.h"|render/b.cpp:2: render (layer 3) includes setup/a.h'
  'warmup/b.cpp|#include "host/a.h"|warmup/b.cpp:2: warmup (layer 5) includes host/a.h'
  'common/b.h|#include "platform/a.h"|common/b.h:2: common (layer 0) includes platform/a.h'
  'content/scene_programs.h|#include "demo/a.h"|content/scene_programs.h:2: content-data (layer 0) includes demo/a.h'
  'host/b.cpp|#include "capture/a.h"|host/b.cpp:2: host (layer 6) includes capture/a.h'
  'host/c.cpp|#include "engine/internal.h"|host/c.cpp:2: includes engine/internal.h, private to the engine'
  'demo/b.cpp|  #  include "content/song/a.h"|demo/b.cpp:2: demo (layer 4) includes content/song/a.h'
)
for row in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$row"
  make_tree "$scratch/case"
  if [[ -e $scratch/case/$file ]]; then
    echo "$include" >>"$scratch/case/$file"
  else
    printf '// fixture\n%s\n' "$include" >"$scratch/case/$file"
  fi
  out=$(bash "$check" "$scratch/case" 2>&1)
  status=$?
  if ((status == 0)); then
    fail "$file with '$include' passes"
  elif ! grep -qF "$expected" <<<"$out"; then
    echo "$out"
    fail "$file with '$include': the message does not say '$expected'"
  fi
done

# Without the public list the check cannot tell public from private.
make_tree "$scratch/nolist"
echo '# none' >"$scratch/nolist/engine/CMakeLists.txt"
if bash "$check" "$scratch/nolist" >/dev/null 2>&1; then
  fail "a tree without LUMARACK_PUBLIC_HEADERS passes"
fi

rm -rf "$scratch"
if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "check-layers: all cases as expected"
