#!/usr/bin/env bash
# What CI runs: the normal build (preset normal), the formatting check, the whole test suite under a
# private X server; the same suite in the sanitizer build (preset asan); a short fuzzing run.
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
echo "== fuzzing =="
fuzz/run.sh 60
