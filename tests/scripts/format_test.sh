#!/usr/bin/env bash
# format_test.sh SOURCE-ROOT SCRATCH-DIR: scripts/format.sh on files of its
# own. --check passes a file laid out in the tree's style, fails on one that is
# not and names only that one, and changes neither; without --check the file
# is rewritten in the tree's style, after which --check passes.
set -uo pipefail
root=$1
scratch=$2
format=$root/scripts/format.sh
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
rm -rf "$scratch"
mkdir -p "$scratch"

cat >"$scratch/good.cpp" <<'CPP'
namespace {

int twice(int value)
{
    switch (value) {
    case 0: return 0;
    default: return value * 2;
    }
}

} // namespace
CPP
printf 'namespace {\n\nint twice(int value) {\n  switch (value) {\n    case 0: return 0;\n    default: return value*2;\n  }\n}\n\n}\n' \
  >"$scratch/bad.cpp"
cp "$scratch/bad.cpp" "$scratch/bad.before"

out=$(bash "$format" --check "$scratch/good.cpp" 2>&1)
(($? == 0)) || fail "--check refuses a formatted file: $out"

out=$(bash "$format" --check "$scratch/good.cpp" "$scratch/bad.cpp" 2>&1)
status=$?
((status == 1)) || fail "--check with an unformatted file exits $status, not 1"
grep -qx "not formatted: $scratch/bad.cpp" <<<"$out" || fail "--check does not name bad.cpp: $out"
grep -q "good.cpp" <<<"$out" && fail "--check names good.cpp: $out"
cmp -s "$scratch/bad.cpp" "$scratch/bad.before" || fail "--check changed bad.cpp"

bash "$format" "$scratch/bad.cpp" || fail "formatting bad.cpp failed"
cmp -s "$scratch/bad.cpp" "$scratch/good.cpp" || {
  diff "$scratch/good.cpp" "$scratch/bad.cpp"
  fail "bad.cpp formatted is not the tree's style"
}
bash "$format" --check "$scratch/bad.cpp" >/dev/null 2>&1 || fail "--check refuses bad.cpp once formatted"

rm -rf "$scratch"
if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "format.sh: all cases as expected"
