#!/usr/bin/env bash
# Builds the script fuzzer (the fuzz preset: clang 14, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and runs it for SECONDS (default 60) under a private X
# server. Exits non-zero when the fuzzer reports a crash, a hang, a leak or undefined behaviour.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
"$root/tools/setup.sh" fuzz

corpus="$build/corpus"
artifacts="$build/artifacts"
mkdir -p "$corpus" "$artifacts"
# The same sanitizer settings and leak suppressions as the tests.
source "$build/test-env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" # the engine writes debug.txt and save data into the current directory
"$root/tools/with-xvfb.sh" "$build/fuzz/corvel_fuzz_script" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/seeds"
