#!/usr/bin/env bash
# Runs every fuzz target built in <fuzz build folder> for a budget, from its seed corpus in
# fuzz/<Target>/corpus (read only) and a working corpus in the build folder that keeps what
# earlier runs found (merged down to the inputs that keep its coverage after each run), a few
# at a time and niced. The budget is seconds ("60") or a number of inputs ("runs=1000000",
# bounded by a few hours). Prints each target's inputs and inputs per second; exits non-zero
# when any target found a fault (its input is left in <fuzz build folder>/artifacts/<target>/)
# or ran fewer inputs than asked.
#   scripts/run-fuzzers.sh build-fuzz 60 [parallel runs] [target folder names...]
#   scripts/run-fuzzers.sh build-fuzz runs=1000000 [parallel runs] [target folder names...]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?fuzz build folder}
budget=${2:-60}
parallel=${3:-4}
shift $(( $# < 3 ? $# : 3 ))

run_one() {
  local folder=$1 build=$2 budget=$3
  local name limits wanted=0
  name=$(basename "$folder")
  if [[ $budget == runs=* ]]; then
    wanted=${budget#runs=}
    limits=(-runs="$wanted" -max_total_time=10800)
  else
    limits=(-max_total_time="$budget")
  fi
  local binary="$build/fuzz/fuzz_${name,,}"
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  nice -n 10 "$binary" "${limits[@]}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$folder/corpus" >"$log" 2>&1
  local status=$?
  # What the run added is folded into the fewest inputs that keep its coverage, so the working
  # corpus keeps what earlier runs found without growing run after run.
  if [ $status -eq 0 ]; then
    rm -rf "$work.merged" && mkdir -p "$work.merged" &&
      nice -n 10 "$binary" -merge=1 -rss_limit_mb=2048 "$work.merged" "$work" >"$log.merge" 2>&1 &&
      rm -rf "$work" && mv "$work.merged" "$work"
  fi
  local runs rate
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $status -eq 0 ] && [ "${runs:-0}" -lt "$wanted" ]; then
    printf '%-22s FAILED  %12s inputs of %s asked, %8s/s; see %s\n' "$name" "${runs:-?}" "$wanted" "${rate:-?}" "$log"
    return 1
  fi
  if [ $status -eq 0 ]; then
    printf '%-22s ok      %12s inputs, %8s/s\n' "$name" "${runs:-?}" "${rate:-?}"
  else
    printf '%-22s FAILED  %12s inputs (status %s); see %s and %s\n' "$name" "${runs:-?}" "$status" "$log" "$artifacts"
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
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$build" "$budget"
