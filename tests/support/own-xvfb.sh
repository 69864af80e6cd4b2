#!/usr/bin/env bash
# Runs a command under an X server of its own. Tests that send real input move the one pointer and
# keyboard focus of their server, and windows of tests running beside them could cover theirs; a
# server per test keeps them apart. Xvfb picks a free display itself (-displayfd), so servers
# started at the same moment never share one.
set -euo pipefail
ready="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 200); do
  [[ "$(wc -l <"$ready")" -ge 1 ]] && break
  kill -0 "$server" 2>/dev/null || { echo "own-xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$ready")"
"$@"
