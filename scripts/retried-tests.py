#!/usr/bin/env python3
"""Lists the tests of a ctest log that failed an attempt and passed a later one, each with
the start of its first failure, so a flaky test shows although the retry let the run pass.
  scripts/retried-tests.py <ctest output log>
Prints nothing when every test passed or failed at its first attempt."""
import re
import sys

# A parameterised test's line carries "  # GetParam() = <value>" (which may hold spaces and
# dots) between its name and its result, so the result is read from the end of the line.
RESULT = re.compile(r"^\s*(?:\d+/\d+ )?Test\s+#\d+: (\S+)\s.*?[\d.]+ sec\s*$")
PASSED = re.compile(r"[\s.]Passed\s+[\d.]+ sec\s*$")
BOUNDARY = re.compile(r"^\s*(?:(?:\d+/\d+ )?Test\s+#\d+: |Start\s+\d+: )|^\d+% tests passed")
SHOWN_LINES = 30


def attempts(lines):
    """Yields (test, passed, output lines) per attempt, in the log's order."""
    current = None
    for line in lines:
        if current and BOUNDARY.match(line):
            yield current
            current = None
        match = RESULT.match(line)
        if match:
            current = (match.group(1), bool(PASSED.search(line)), [])
        elif current:
            current[2].append(line)
    if current:
        yield current


def first_failure(output):
    """The gtest failure and what follows it, or the end of the output (a crash, a timeout)."""
    output = [line for line in output if line.strip()]
    start = next((i for i, line in enumerate(output) if re.search(r": Failure$|\bFailure\b", line)), None)
    return output[start:start + SHOWN_LINES] if start is not None else output[-SHOWN_LINES:]


def main(path):
    with open(path, errors="replace") as log:
        lines = log.read().splitlines()
    failures, retried = {}, []
    for test, passed, output in attempts(lines):
        if not passed:
            failures.setdefault(test, output)
        elif test in failures and test not in retried:
            retried.append(test)
    if not retried:
        return
    print(f"Tests that needed a second attempt ({len(retried)}):")
    for test in retried:
        print(f"== {test}, first attempt:")
        for line in first_failure(failures[test]):
            print(f"   {line}")


if __name__ == "__main__":
    main(sys.argv[1])
