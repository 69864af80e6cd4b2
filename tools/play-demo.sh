#!/usr/bin/env bash
# Builds Corvel and plays the demo novel. Without a display it plays headless under Xvfb for a few
# seconds and writes the last frame to demo.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The release preset; only the packages for building and playing are installed.
"$root/tools/setup.sh" release
launcher="$root/build/release/tools/corvel"
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$launcher" "$@" "$root/examples/demo"
fi
echo "corvel: no display; playing headless for 600 frames, last frame -> $PWD/demo.png"
ALSOFT_DRIVERS=null "$root/tools/with-xvfb.sh" "$launcher" --frames 600 --screenshot demo.png "$@" "$root/examples/demo"
