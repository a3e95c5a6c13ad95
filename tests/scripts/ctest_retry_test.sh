#!/usr/bin/env bash
# ctest_retry_test.sh SCRIPTS-DIR SCRATCH-DIR: scripts/ctest_retry.sh on a
# small CTest project of its own, whose tests pass, fail once (by status, by
# time-out), fail every time, or print what looks like ctest's record of a
# pass. The summary must name exactly the tests that failed once and passed
# on the retry, and the status must still be ctest's.
set -uo pipefail
scripts=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/project"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cat >"$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(retry_fixture NONE)
enable_testing()
# once.sh MARKER STATUS: fails with STATUS the first time, passes afterwards.
set(once ${CMAKE_CURRENT_SOURCE_DIR}/once.sh)
add_test(NAME steady COMMAND true)
add_test(NAME flaky COMMAND sh ${once} ${CMAKE_BINARY_DIR}/flaky.seen 1)
add_test(NAME Suite/Case.odd-name_1 COMMAND sh ${once} ${CMAKE_BINARY_DIR}/odd.seen 3)
add_test(NAME broken COMMAND false)
add_test(NAME late_once COMMAND sh -c "if [ -e ${CMAKE_BINARY_DIR}/late.seen ]; then exit 0; fi; touch ${CMAKE_BINARY_DIR}/late.seen; sleep 30")
set_tests_properties(late_once PROPERTIES TIMEOUT 2)
add_test(NAME liar COMMAND sh -c "echo 'Test Passed.'; echo '\"liar\" end time: now'; echo '<end of output>'; echo 'Test Passed.'; echo '\"liar\" end time: now'; exit 1")
CMAKE
cat >"$scratch/project/once.sh" <<'SH'
if [ -e "$1" ]; then exit 0; fi
touch "$1"
exit "$2"
SH

if ! cmake -S "$scratch/project" -B "$scratch/build" >"$scratch/cmake.out" 2>&1; then
  cat "$scratch/cmake.out"
  echo "FAIL: the fixture project does not configure"
  exit 1
fi
(cd "$scratch/build" && bash "$scripts/ctest_retry.sh" "fixture pass" -j4) >"$scratch/out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "a test that failed twice must fail the run (status $status)"

listed=$(sed -n 's/^==   //p' "$scratch/out" | LC_ALL=C sort)
expected=$(printf '%s\n' flaky late_once Suite/Case.odd-name_1 | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "listed as retried: [$listed], expected [$expected]"
grep -q '^== fixture pass: 3 test(s) failed once and passed only on the retry:$' "$scratch/out" ||
  fail "no summary line with the count"
[ "$(tail -n 4 "$scratch/out" | head -n 1)" = "== fixture pass: 3 test(s) failed once and passed only on the retry:" ] ||
  fail "the summary is not at the end of the pass"

# A run in which everything passes at once says so.
(cd "$scratch/build" && bash "$scripts/ctest_retry.sh" "second pass" -R '^steady$') >"$scratch/out2" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "a passing run must keep status 0 (status $status)"
[ "$(tail -n 1 "$scratch/out2")" = "== second pass: no test needed a retry" ] || fail "no all-clear line"

if [ "$failures" -ne 0 ]; then
  echo "--- output of the first run:"
  cat "$scratch/out"
  exit 1
fi
echo "ctest_retry: retried tests named, status kept"
