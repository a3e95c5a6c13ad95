#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test under
# one Xvfb server (GL tests draw on Mesa's llvmpipe and read pixels back).
#
# Then the sanitizer pass: the same suite built again with AddressSanitizer and
# UndefinedBehaviorSanitizer (-DM3917_SANITIZE=ON, into build-asan/ or
# $M3917_ASAN_BUILD) and run under tests/sanitizer/run.sh, which sets the
# sanitizers' options and the leak suppressions (system libraries only).
# M3917_SANITIZERS=0 skips that pass. Both passes always run; the command fails
# when either does. Both trees are built with warnings as errors
# (M3917_WERROR) and line tables for debug information.
#
# It also checks that every source is formatted (scripts/format.sh --check)
# and fails the command when one is not; M3917_FORMAT_CHECK=0 leaves that out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
build=${M3917_BUILD:-build}
# As scripts/build.sh builds it, with warnings as errors, and with line tables
# only (-g1) in place of RelWithDebInfo's full debug information: failures
# and debuggers still name files and lines, and on two cores the build
# compiles a fifth faster and links far less.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${M3917_BUILD_TYPE:-RelWithDebInfo} -DM3917_WERROR=ON \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  ${M3917_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
if [ "${M3917_FORMAT_CHECK:-1}" != 0 ]; then
  bash scripts/format.sh --check || status=1
fi
# A test that fails is run once more before it counts as failed: on a shared,
# loaded machine a few live tests meet their timing margins only most of the
# time, and LeakSanitizer's own tracer has been seen to crash at a program's
# exit. Each such retry is in the output ("Test Failed" above the pass), so a
# real fault still shows, and one that fails twice fails the run. At the end
# of each pass scripts/ctest_retry.sh lists every test that passed only on
# its retry.
retry=(bash "$root/scripts/ctest_retry.sh")
(cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
   "${retry[@]}" "plain pass" --output-on-failure -j"$(nproc)") || status=1

if [ "${M3917_SANITIZERS:-1}" != 0 ]; then
  asan=${M3917_ASAN_BUILD:-build-asan}
  echo "== sanitizer pass ($asan)"
  # -O1 with line tables only: half the compile time of -O2 -g, and reports
  # still name files and lines. Asserts stay on. The benchmarks are left out
  # (they are no tests) and the content is the first build's data.pak (the
  # generators are deterministic: the same bytes).
  cmake -S . -B "$asan" -DM3917_SANITIZE=ON -DM3917_WERROR=ON -DCMAKE_BUILD_TYPE=None \
    "-DCMAKE_C_FLAGS=-O1 -g1" "-DCMAKE_CXX_FLAGS=-O1 -g1" \
    -DM3917_BENCH=OFF "-DM3917_PREBUILT_DATA_PAK=$(cd "$build" && pwd)/data.pak" >/dev/null
  cmake --build "$asan" -j"$(nproc)"
  # CTest starts costly tests first: by their COST where one is set, else by
  # the times in Testing/Temporary/CTestCostData.txt. A fresh tree has no
  # times, and its tests without a COST start in the order they are listed,
  # so a long one can start last and run on with the other slot idle. The
  # plain pass has just timed the same tests.
  costs=Testing/Temporary/CTestCostData.txt
  if [ -f "$build/$costs" ] && [ ! -f "$asan/$costs" ]; then
    mkdir -p "$asan/Testing/Temporary"
    cp "$build/$costs" "$asan/$costs"
  fi
  # The tests labelled `script` run none of the tree's programs (the check of
  # the include layers, the format script, the commit hook, the retry
  # account): the plain pass has run them, and a sanitizer has nothing to see
  # in them.
  (cd "$asan" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
     bash "$root/tests/sanitizer/run.sh" . "${retry[@]}" "sanitizer pass" --output-on-failure -j"$(nproc)" \
       -LE '^script$') || status=1
fi
exit $status
