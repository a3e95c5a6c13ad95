#!/usr/bin/env bash
# ctest_retry.sh LABEL [CTEST-ARGUMENTS...]: runs ctest in the working
# directory (a build tree) with every failed test run once more before it
# counts as failed, then says which tests passed only on that retry, so that
# "100% tests passed" cannot hide one. The status is ctest's.
#
# The retries are read from ctest's own record of the run,
# Testing/Temporary/LastTest.log, which has one result per run of a test:
# after "<end of output>", a "Test time" line and a rule, "Test Passed." or
# "Test Failed." (a time-out or a crash too), then '"NAME" end time: ...'.
# Only that whole sequence counts, so a line a test prints that looks like one
# of them is not taken for a result. Used by scripts/test.sh for each of its two passes.
set -uo pipefail
label=$1
shift
log=Testing/Temporary/LastTest.log
rm -f "$log"
status=0
ctest "$@" --repeat until-pass:2 || status=$?

retried=()
if [ -f "$log" ]; then
  mapfile -t retried < <(awk '
    # Only where ctest writes it: "<end of output>", "Test time = ...", a
    # rule, the result, the end time. A test printing a line like one of
    # them breaks the sequence and is not taken for a result.
    /^<end of output>$/ { step = 1; next }
    step == 1 && /^Test time = / { step = 2; next }
    step == 2 && /^-+$/ { step = 3; next }
    step == 3 && /^Test (Passed|Failed)\.$/ { result = $2; step = 4; next }
    step == 4 && /^".*" end time: / {
      name = $0
      sub(/^"/, "", name)
      sub(/" end time: .*$/, "", name)
      if (result == "Passed.") passed[name] = 1
      else failed[name] = 1
    }
    { step = 0 }
    END { for (name in failed) if (name in passed) print name }
  ' "$log" | LC_ALL=C sort)
else
  echo "== $label: ctest left no log ($log); the retries are not known"
fi
if [ "${#retried[@]}" -eq 0 ]; then
  echo "== $label: no test needed a retry"
else
  echo "== $label: ${#retried[@]} test(s) failed once and passed only on the retry:"
  for name in "${retried[@]}"; do
    echo "==   $name"
  done
fi
exit $status
