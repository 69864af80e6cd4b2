#!/usr/bin/env bash
# Builds the fuzzers (the fuzz preset: clang 14, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and runs them for SECONDS in all (default 60, shared
# evenly) under a private X server: the script fuzzer, the save-slot and Config.xml fuzzer, then the
# archive fuzzer.
# Exits non-zero when a fuzzer reports a crash, a hang, a leak or undefined behaviour.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
"$root/tools/setup.sh" fuzz

# The same sanitizer settings and leak suppressions as the tests.
source "$build/test-env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" # the engine writes debug.txt and save data into the current directory
share=$((seconds / 3))
for fuzzer in script:seeds slot:slot-seeds archive:archive-seeds; do
  name="${fuzzer%%:*}"
  corpus="$build/corpus-$name"
  artifacts="$build/artifacts-$name"
  mkdir -p "$corpus" "$artifacts"
  "$root/tools/with-xvfb.sh" "$build/fuzz/corvel_fuzz_$name" \
    -max_total_time="$share" -max_len=4096 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/${fuzzer#*:}"
done
