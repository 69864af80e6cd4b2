#!/usr/bin/env bash
# What CI runs: the normal build (preset normal), the formatting check, the whole test suite under a
# private X server; the same suite in the sanitizer build (preset asan); the README's demo command
# (the release build, which optimises harder and so warns differently, played headless); a short
# fuzzing run.
# The tests run in the environment CMake wrote to BUILD/test-env.sh (CTest sets it on each test too;
# sourcing it here covers CTest's listing of the GoogleTest cases).
# Each stage ends with its wall time and the CPU time of everything it ran (user + sys), the figures
# to compare when changing the build (the wall time depends on what else the machine runs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

stage() {
  local name="$1"
  shift
  echo "== $name =="
  TIMEFORMAT="== $name: %0R s wall, %0U s user + %0S s sys"
  time "$@"
}

normal_tests() { (source build/tests/test-env.sh && tools/with-xvfb.sh ctest --preset normal); }
asan_tests() { (source build/asan/test-env.sh && tools/with-xvfb.sh ctest --preset asan); }
demo() {
  local work
  work="$(mktemp -d)"
  (cd "$work" && env -u DISPLAY "$root/tools/play-demo.sh" >/dev/null)
  [[ -s "$work/demo.png" ]] || { echo "the demo command wrote no demo.png" >&2; return 1; }
  rm -rf "$work"
}

stage "normal build" tools/setup.sh normal
stage "formatting" tools/check-format.sh
stage "normal tests" normal_tests
stage "sanitizer build" tools/setup.sh asan
stage "sanitizer tests" asan_tests
stage "the demo command (release build, headless)" demo
stage "fuzzing" fuzz/run.sh 60
