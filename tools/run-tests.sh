#!/usr/bin/env bash
# What CI runs: the normal build (preset normal), the formatting check, the whole test suite under a
# private X server; the same suite in the sanitizer build (preset asan); the README's demo command
# (the release build, which optimises harder and so warns differently, played headless); a short
# fuzzing run.
# The tests run in the environment CMake wrote to BUILD/test-env.sh (CTest sets it on each test too;
# sourcing it here covers CTest's listing of the GoogleTest cases).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

echo "== normal build =="
tools/setup.sh normal
echo "== formatting =="
tools/check-format.sh
echo "== normal tests =="
(source build/tests/test-env.sh && tools/with-xvfb.sh ctest --preset normal)
echo "== sanitizer build and tests =="
tools/setup.sh asan
(source build/asan/test-env.sh && tools/with-xvfb.sh ctest --preset asan)
echo "== the demo command (release build, headless) =="
demo="$(mktemp -d)"
(cd "$demo" && env -u DISPLAY "$root/tools/play-demo.sh" >/dev/null)
[[ -s "$demo/demo.png" ]] || { echo "the demo command wrote no demo.png" >&2; exit 1; }
rm -rf "$demo"
echo "== fuzzing =="
fuzz/run.sh 60
