#!/usr/bin/env bash
# run.sh BUILD-DIR COMMAND...: runs COMMAND (ctest, or one test program) with
# the sanitizer pass's settings, for a build configured with -DM3917_SANITIZE=ON:
#   - AddressSanitizer with leak detection, UndefinedBehaviorSanitizer halting
#     on the first report (the build already makes every UB check fatal);
#   - LeakSanitizer suppressions from lsan.supp (system libraries only), and
#     GTK's accessibility bridge left off (NO_AT_BRIDGE), as nothing listens;
#   - keep_loaded.so preloaded, so that the GL driver is never unloaded and
#     every leak report keeps the names of the libraries in its stack (see
#     keep_loaded.c). It is built here, without sanitizers, on first use.
# Used by scripts/test.sh; by hand: bash tests/sanitizer/run.sh build-asan ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
shim="$build/sanitizer/keep_loaded.so"
if [ ! -f "$shim" ] || [ "$here/keep_loaded.c" -nt "$shim" ]; then
  mkdir -p "$build/sanitizer"
  cc -shared -fPIC -O2 -o "$shim.tmp" "$here/keep_loaded.c"
  mv -f "$shim.tmp" "$shim"
fi
export LD_PRELOAD="$shim${LD_PRELOAD:+ $LD_PRELOAD}"
# verify_asan_link_order=0: the shim comes before the sanitizer runtime in the
# load order; it allocates nothing, so that order is harmless.
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# GTK's accessibility bridge keeps a few strings for the process; under Xvfb
# there is no accessibility bus to talk to anyway.
export NO_AT_BRIDGE=1
exec "$@"
