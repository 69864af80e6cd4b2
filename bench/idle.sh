#!/usr/bin/env bash
# What a novel that waits costs: the launcher plays the demo's pictures (a background and two
# characters) and then waits, under a private Xvfb; after a warm-up of 2 s it measures for 10 s the
# CPU the whole process used (utime + stime of /proc/PID/stat, every thread) and the frames it
# presented (the launcher's --frame-log); and, when the X server is a private one, the CPU it used.
#   bench/idle.sh [BUILD_DIR] [still|text|title]
#     still  the script ends in a long wait: nothing moves (default)
#     text   the script ends on a line of text that waits for a click, with the blinking wait icon
#     title  the whole demo, waiting on its title screen for a button (the pointer rests at the
#            screen's centre, over the Start button)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/tests}"
mode="${2:-still}"
launcher="$build/tools/corvel"
[[ -x "$launcher" ]] || { echo "idle.sh: no launcher at $launcher (build first)" >&2; exit 1; }
if [[ -z "${DISPLAY:-}" ]]; then
  exec "$root/tools/with-xvfb.sh" "$0" "$build" "$mode"
fi

novel="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$novel"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
scene() {
  echo "clearRGB 16 20 40"
  echo "bg bg_park.png"
  echo "cg aoi aoi_normal.png 140 40 5"
  echo "cg ren ren_normal.png 740 40 5"
  if [[ "$mode" == text ]]; then
    [[ -f "$font" ]] || { echo "idle.sh: the text mode needs $font (fonts-dejavu-core)" >&2; exit 1; }
    cp "$font" "$novel/Fonts/sans.ttf"
    # The text has flowed in well before the measurement starts; then only the icon blinks.
    echo "textbox msg 100 520 1 1080 160 sans.ttf 28"
    echo "useTextbox msg"
    echo "textSpeed 10"
    echo '"Aoi: Good morning. Click when you are ready."'
  fi
  echo "wait 600000"
}
if [[ "$mode" == title ]]; then
  cp -r "$root/examples/demo/." "$novel/"
else
  cp -r "$root/examples/demo/Images" "$root/examples/demo/Commands.xml" "$root/examples/demo/Config.xml" "$novel/"
  mkdir -p "$novel/Scripts" "$novel/Fonts"
  scene >"$novel/Scripts/main.txt"
fi

warmup=2 span=10
ALSOFT_DRIVERS=null "$launcher" --frame-log "$novel/frames.log" "$novel" >/dev/null 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The X server's share (it receives every presented frame), when its lock file names it.
display="${DISPLAY#:}"
display="${display%%.*}"
server=$(tr -d ' ' <"/tmp/.X${display}-lock" 2>/dev/null || true)
[[ -n "$server" && -r "/proc/$server/stat" ]] || server=""
sleep "$warmup"
kill -0 "$pid" 2>/dev/null || { echo "idle.sh: the launcher stopped (see $novel/debug.txt)" >&2; exit 1; }
# The frame log gets one line per presented frame.
presented() { [[ -f "$novel/frames.log" ]] && wc -l <"$novel/frames.log" || echo 0; }
start_cpu=$(cpu "$pid") start_frames=$(presented)
[[ -z "$server" ]] || start_server=$(cpu "$server")
sleep "$span"
end_cpu=$(cpu "$pid") end_frames=$(presented)
[[ -z "$server" ]] || end_server=$(cpu "$server")
kill "$pid"
wait "$pid" 2>/dev/null || true
frames=$((end_frames - start_frames))
awk -v c0="$start_cpu" -v c1="$end_cpu" -v t="$ticks" -v s="$span" -v f="$frames" -v m="$mode" 'BEGIN {
  printf "idle (%s): %.4f CPU-s per s, %d frames presented in %d s\n", m, (c1 - c0) / t / s, f, s }'
if [[ -n "$server" ]]; then
  awk -v c0="$start_server" -v c1="$end_server" -v t="$ticks" -v s="$span" 'BEGIN {
    printf "X server: %.4f CPU-s per s\n", (c1 - c0) / t / s }'
fi
