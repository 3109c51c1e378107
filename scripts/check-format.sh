#!/usr/bin/env bash
# Fails, naming the files, when a C++ or Objective-C++ file is not laid out as .clang-format says.
# The stand-ins keep the layout of the headers they mirror, and the refused sources theirs.
#   scripts/check-format.sh          (clang-format -i on the files named fixes them)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.mm' ':!tests/macos/standin/**' ':!tests/macos/refused/**')
unformatted=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not laid out as .clang-format says (clang-format -i FILE… fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format lays them out ($(clang-format --version))"
