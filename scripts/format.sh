#!/usr/bin/env bash
# format.sh [--check] [FILE...]: formats the tree's C and C++ sources (every
# tracked *.cpp, *.h and *.c) with clang-format 14 and the style in
# .clang-format, or only the FILEs given.
#   --check   changes nothing: lists each file a format would change and exits
#             1 when there is one (0 when every file is formatted).
# clang-format 14 is the one Debian 12 installs (scripts/install-deps.sh);
# another version lays some lines out differently, so it is refused (status 2).
set -euo pipefail
cd "$(dirname "$0")/.."
style="--style=file:$(pwd)/.clang-format"

check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then
    formatter=$candidate
    break
  fi
done
if [[ -z $formatter ]]; then
  echo "format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if ! "$formatter" --version | grep -q 'version 14\.'; then
  echo "format.sh: $formatter is not version 14: $("$formatter" --version)" >&2
  exit 2
fi

if [[ $# -gt 0 ]]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
fi

if ((check == 0)); then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P 4 "$formatter" -i "$style"
  exit 0
fi

unformatted=0
for file in "${files[@]}"; do
  if ! "$formatter" "$style" "$file" | cmp -s - "$file"; then
    echo "not formatted: $file"
    unformatted=$((unformatted + 1))
  fi
done
if ((unformatted > 0)); then
  echo "format.sh: $unformatted file(s) not formatted; scripts/format.sh formats them" >&2
  exit 1
fi
echo "format.sh: every file is formatted"
