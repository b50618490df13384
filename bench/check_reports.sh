#!/usr/bin/env bash
# Compares the reports of two builds of the command-line program byte for byte:
#   bench/check_reports.sh OLD_CLI NEW_CLI [JOBS]
# Every page of every built-in processor (reference --page P --fixture F), two chains and a comparison
# of two reports are written by both programs; the CSV (standard output) and the notes (standard error)
# must be identical. Prints one line per case and a summary; exits 1 when any case differs.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 OLD_CLI NEW_CLI [JOBS]" >&2
  exit 2
fi
old="$(realpath "$1")"
new="$(realpath "$2")"
jobs="${3:-2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pages=(frequency harmonics impulse dynamics pre-test reverb aliasing)
fixtures=(unity lowpass saturator compressor reverb)

# One case per line: a name and the arguments of the reference command.
cases="$work/cases"
: >"$cases"
for page in "${pages[@]}"; do
  for fixture in "${fixtures[@]}"; do
    echo "$page-$fixture reference --page $page --fixture $fixture" >>"$cases"
  done
  echo "$page-chain reference --page $page --fixture lowpass --fixture compressor --fixture saturator" >>"$cases"
  echo "$page-reverb-chain-de reference --page $page --fixture saturator --fixture reverb --lang de" >>"$cases"
done

run_case() {
  local name="$1"
  shift
  "$old" "$@" >"$work/$name.old.csv" 2>"$work/$name.old.err" || echo "exit $?" >>"$work/$name.old.err"
  "$new" "$@" >"$work/$name.new.csv" 2>"$work/$name.new.err" || echo "exit $?" >>"$work/$name.new.err"
}
export -f run_case
export old new work
xargs -P "$jobs" -L 1 bash -c 'run_case "$@"' _ <"$cases"

# A comparison of two reports each program wrote itself, read and written back by the same program.
for side in old new; do
  program="$old"
  [[ $side == new ]] && program="$new"
  "$program" compare "$work/impulse-unity.$side.csv" "$work/impulse-reverb.$side.csv" \
    >"$work/compare-impulse.$side.csv" 2>"$work/compare-impulse.$side.err" || echo "exit $?" >>"$work/compare-impulse.$side.err"
  "$program" compare --lang fr "$work/frequency-lowpass.$side.csv" "$work/frequency-chain.$side.csv" \
    >"$work/compare-frequency.$side.csv" 2>"$work/compare-frequency.$side.err" || echo "exit $?" >>"$work/compare-frequency.$side.err"
done

failed=0
total=0
for name in $(cut -d' ' -f1 "$cases") compare-impulse compare-frequency; do
  total=$((total + 1))
  if cmp -s "$work/$name.old.csv" "$work/$name.new.csv" && cmp -s "$work/$name.old.err" "$work/$name.new.err"; then
    echo "same      $name ($(wc -c <"$work/$name.new.csv") bytes)"
  else
    echo "DIFFERENT $name"
    diff <(head -c 200000 "$work/$name.old.csv") <(head -c 200000 "$work/$name.new.csv") | head -5 || true
    diff "$work/$name.old.err" "$work/$name.new.err" | head -5 || true
    failed=$((failed + 1))
  fi
done
echo "$((total - failed)) of $total cases identical"
[[ $failed -eq 0 ]]
