#!/usr/bin/env bash
# commit_msg_test.sh HOOK SCRATCH: the commit-msg hook takes a 72-character
# subject with any body and refuses a 73-character one, counting characters,
# not bytes.
set -euo pipefail
hook=$1
scratch=$2
mkdir -p "$scratch"
msg=$scratch/msg
fail() { echo "FAIL: $*"; exit 1; }

printf '%s\n\n%s\n' "$(printf 'a%.0s' $(seq 1 72))" "$(printf 'b%.0s' $(seq 1 200))" >"$msg"
bash "$hook" "$msg" || fail "a 72-character subject was refused"

printf '%s\n' "$(printf 'a%.0s' $(seq 1 73))" >"$msg"
if bash "$hook" "$msg" 2>/dev/null; then fail "a 73-character subject was taken"; fi

# 72 characters of which some take two bytes in UTF-8.
printf '%s\n' "$(printf 'é%.0s' $(seq 1 72))" >"$msg"
LC_ALL=C.UTF-8 bash "$hook" "$msg" || fail "72 two-byte characters were counted as bytes"
echo PASS
