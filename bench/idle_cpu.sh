#!/bin/sh
# CPU use of the GUI program while idle: nothing changes, so it should repaint nothing and mostly sleep.
# Starts the program with a private per-user folder (no audio), waits for it to settle, then reads its
# user + system time from /proc over a window and prints the share of one core.
# Usage: bench/idle_cpu.sh [build folder] [settle seconds] [measured seconds]
# Needs an X display; without one it runs itself under xvfb-run.
set -eu
build=${1:-build}
settle=${2:-2}
window=${3:-5}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$build" "$settle" "$window"
fi
program="$build/bin/tn-plugin-kelvane"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

home=$(mktemp -d)
mkdir -p "$home/config" "$home/runtime" "$home/tmp"
chmod 700 "$home/runtime"
XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" LANGUAGE=en \
    "$program" --no-io &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; } # utime + stime (fields after the name)
sleep "$settle"
[ -r "/proc/$pid/stat" ] || { echo "the program ended early" >&2; exit 1; }
hz=$(getconf CLK_TCK)
start_ticks=$(ticks)
start_ns=$(date +%s%N)
sleep "$window"
end_ticks=$(ticks)
end_ns=$(date +%s%N)
awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    'BEGIN { s = ns / 1e9; printf "idle CPU: %.2f%% of one core (%d ticks at %d Hz over %.2f s)\n", 100 * t / hz / s, t, hz, s }'
