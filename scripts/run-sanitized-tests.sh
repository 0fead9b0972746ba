#!/usr/bin/env bash
# Runs the suite built with the sanitizers in <build folder>, with the test services, <jobs>
# tests at a time. Every process the tests start (the programs too) writes its sanitizer
# reports (memory errors, leaks, undefined behaviour) into <build folder>/sanitizer-reports;
# any report fails the run, also one from a process whose test let it end (a helper that is
# started again). Leaks inside the system's libraries are suppressed by
# scripts/lsan-suppressions.txt; leaks of our own code are not.
#   scripts/run-sanitized-tests.sh build-asan [jobs]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?sanitizer build folder}
jobs=${2:-$(nproc)}
reports="$PWD/$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

bash scripts/test-services.sh start "$build/test-services.env" || exit 1
set -a
. "./$build/test-services.env"
set +a
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
# A test that fails is run once more, as in make test; a report from the first run still counts.
ctest --test-dir "$build" --output-on-failure --repeat until-pass:2 -j "$jobs" --output-log "$build/ctest.log"
status=$?
bash scripts/test-services.sh stop "$build/test-services.env"

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  echo "run-sanitized-tests: sanitizer reports from ${#found[@]} processes (in $reports):"
  for report in "${found[@]}"; do
    echo "== $report"
    head -n 80 "$report"
  done
  status=1
fi
sed -n '/tests passed/,$p' "$build/ctest.log"
exit $status
