#!/usr/bin/env bash
# Idle cost of the headless pet against Debian's oneko, both started in one run on one private
# Xvfb: kivo-harness over the shipped sprite set, then, after a settle, the CPU each process
# uses over the measuring window, the ratio of the two, and per thread of the pet its CPU and
# how often it woke. Also prints how long after start the catalogue's registration line came.
#
#   bench/IdlePetCost.sh [BUILD_DIR]   # default build/bench (cmake --preset bench && build)
#
# KIVO_IDLE_SETTLE_SECONDS and KIVO_IDLE_MEASURE_SECONDS change the settle (10) and the
# window (30). Needs Xvfb and oneko (scripts/bootstrap installs both).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
settle=${KIVO_IDLE_SETTLE_SECONDS:-10}
window=${KIVO_IDLE_MEASURE_SECONDS:-30}
harness="$build/tests/harness/kivo-harness"
sprites="$build/KivoApp/shell/kivo_KivoApp.bundle/sprites"
oneko=$(command -v oneko || echo /usr/games/oneko)
for needed in "$harness" "$oneko" "$(command -v Xvfb)"; do
  [ -x "$needed" ] || { echo "IdlePetCost: missing $needed" >&2; exit 2; }
done
[ -d "$sprites" ] || { echo "IdlePetCost: missing sprite set $sprites" >&2; exit 2; }

work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT

# Waits until `test` (a command) succeeds, at most `limit` seconds.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || { echo "IdlePetCost: timed out waiting for $*" >&2; exit 1; }
    sleep 0.05
  done
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

millis() { date +%s%3N; }
started=$(millis)
KIVO_LOG_FILE="$work/harness.log" "$harness" --host 127.0.0.1 --port 0 --sprites "$sprites" \
  >"$work/harness.out" 2>/dev/null &
harness_pid=$!
pids+=($harness_pid)
"$oneko" >/dev/null 2>&1 &
oneko_pid=$!
pids+=($oneko_pid)

registered() { grep -q "quality-checked actions" "$work/harness.log" 2>/dev/null; }
wait_for 60 registered
registered_at=$(millis)
wait_for 60 grep -q "listening on" "$work/harness.out"
echo "registration line after $((registered_at - started)) ms:" \
  "$(grep -o 'registered [0-9]* quality-checked actions' "$work/harness.log" | head -n1)"

sleep "$settle"

# One line per thread of `pid`: "tid name run-nanoseconds times-run" (from schedstat).
threads() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    [ -r "$task/schedstat" ] || continue
    read -r run _ count <"$task/schedstat"
    printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" "$run" "$count"
  done
}
threads "$harness_pid" >"$work/harness.before"
threads "$oneko_pid" >"$work/oneko.before"
sleep "$window"
threads "$harness_pid" >"$work/harness.after"
threads "$oneko_pid" >"$work/oneko.after"

# Per thread present at both ends: CPU % of one core and wake-ups per second; then the total.
report() {
  local label=$1
  awk -v window="$window" -v label="$label" '
    NR == FNR { run[$1] = $3; count[$1] = $4; next }
    ($1 in run) {
      cpu = ($3 - run[$1]) / 1e7 / window
      wakes = ($4 - count[$1]) / window
      total += cpu
      threads += 1
      lines[threads] = sprintf("  %-8s %-16s %7.3f %% cpu %7.2f wake-ups/s", $1, $2, cpu, wakes)
    }
    END {
      printf "%s: %.3f %% of one core, %d threads\n", label, total, threads
      for (i = 1; i <= threads; ++i) print lines[i]
      print total > "/dev/stderr"
    }' "$work/$label.before" "$work/$label.after"
}
harness_cpu=$(report harness 2>&1 >"$work/harness.report")
oneko_cpu=$(report oneko 2>&1 >"$work/oneko.report")
cat "$work/harness.report" "$work/oneko.report"
awk -v pet="$harness_cpu" -v oneko="$oneko_cpu" -v window="$window" -v settle="$settle" 'BEGIN {
  printf "idle cost over %d s after a %d s settle: kivo-harness %.3f %%, oneko %.3f %%, ratio %s\n",
    window, settle, pet, oneko, (oneko > 0 ? sprintf("%.2f", pet / oneko) : "n/a")
}'
