#!/usr/bin/env bash
# Runs every fuzz target built in <fuzz build folder> for <seconds>, from its seed corpus in
# fuzz/<Target>/corpus (read only) and a working corpus in the build folder, a few at a time
# and niced. Prints each target's executions; exits non-zero when any target found a fault
# (its input is left in <fuzz build folder>/artifacts/<target>/).
#   scripts/run-fuzzers.sh build-fuzz 60 [parallel runs] [target folder names...]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?fuzz build folder}
seconds=${2:-60}
parallel=${3:-4}
shift $(( $# < 3 ? $# : 3 ))

run_one() {
  local folder=$1 build=$2 seconds=$3
  local name
  name=$(basename "$folder")
  local binary="$build/fuzz/fuzz_${name,,}"
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  nice -n 10 "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$folder/corpus" >"$log" 2>&1
  local status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $status -eq 0 ]; then
    printf '%-22s ok      %12s executions in %ss\n' "$name" "${runs:-?}" "$seconds"
  else
    printf '%-22s FAILED  %12s executions (status %s); see %s and %s\n' "$name" "${runs:-?}" "$status" "$log" "$artifacts"
  fi
  return $status
}
export -f run_one

if [ $# -gt 0 ]; then
  folders=()
  for name in "$@"; do folders+=("fuzz/$name/corpus"); done
else
  folders=(fuzz/*/corpus)
fi
printf '%s\n' "${folders[@]%/corpus}" |
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds"
