#!/usr/bin/env bash
# Compiles every .mm file of the macOS backend, syntax only, against our stand-in declarations of
# the AppKit, WebKit and Foundation API it uses (shell/cocoa/standin). With ARC on, a selector the
# stand-ins do not declare is an error, so typos and wrong signatures are caught here, not on a Mac.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
clang="${CLANGXX:-clang++-16}"
status=0
for f in "$root"/shell/cocoa/*.mm; do
  if "$clang" -x objective-c++ -std=c++2b -stdlib=libc++ -fsyntax-only \
      -fobjc-runtime=macosx-12.0 -fobjc-arc -fblocks -Wall -Wno-unused-function \
      -isystem "$root/shell/cocoa/standin" -I "$root/shell" -I "$root/shell/cocoa" -I "$root/core" "$f"; then
    echo "ok: ${f#$root/}"
  else
    echo "FAILED: ${f#$root/}"
    status=1
  fi
done
exit $status
