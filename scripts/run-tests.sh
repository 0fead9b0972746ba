#!/usr/bin/env bash
# Runs the suite built in <build folder> with the test services, <jobs> tests at a time; a
# test that fails is run once more, as a guard only: the summary ends with every test that
# needed its second attempt and the start of its first failure, so a flaky test is seen.
# When the build has the sanitizers (make test's), every process the tests start (the
# programs too) writes its reports (memory errors, leaks, undefined behaviour) into
# <build folder>/sanitizer-reports, and any report fails the run, also one from a process
# whose test let it end (a helper that is started again) or from a first run that failed.
# Leaks inside the system's libraries are suppressed by scripts/lsan-suppressions.txt; leaks
# of our own code are not. The summary is also left in <build folder>/test-summary.txt.
#   scripts/run-tests.sh build-test [jobs]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
jobs=${2:-$(nproc)}
reports="$PWD/$build/sanitizer-reports"
summary="$build/test-summary.txt"
rm -rf "$reports" "$summary"
mkdir -p "$reports"

bash scripts/test-services.sh start "$build/test-services.env" || exit 1
set -a
. "./$build/test-services.env"
set +a
# Reports name functions and lines (the compiler's own symbolizer).
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-19
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
ctest --test-dir "$build" --output-on-failure --repeat until-pass:2 -j "$jobs" --output-log "$build/ctest.log"
status=$?
bash scripts/test-services.sh stop "$build/test-services.env"

sed -n '/tests passed/,$p' "$build/ctest.log" >"$summary"
shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  {
    echo "run-tests: sanitizer reports from ${#found[@]} processes (in $reports):"
    for report in "${found[@]}"; do
      echo "== $report"
      head -n 80 "$report"
    done
  } >>"$summary"
  status=1
fi
# Last, where a reader of the run looks first.
retried="$(python3 scripts/retried-tests.py "$build/ctest.log")"
echo "${retried:-Tests that needed a second attempt: none}" >>"$summary"
cat "$summary"
exit $status
