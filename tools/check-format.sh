#!/usr/bin/env bash
# Fails when a C or C++ source differs from what clang-format makes of it with the root .clang-format.
# Format a file with: clang-format -i FILE
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
folders=(src include tests tools bench fuzz examples editor)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t listed < <(git ls-files --cached --others --exclude-standard -- "${folders[@]}" |
    grep -E '\.(c|h|cpp|hpp)$')
  files=()
  for file in "${listed[@]}"; do
    [[ -f "$file" ]] && files+=("$file") # a file deleted but not yet committed is not checked
  done
else
  mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \))
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format: the files above are not formatted (clang-format -i FILE)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
