#!/usr/bin/env python3
"""The retry list of the test summary, read from a real ctest run's log: a test that failed
once and passed its retry is listed with its first failure; one that failed both attempts,
one that passed at once and a timeout that passed on retry are told apart."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "retried-tests.py")

PROJECT = r"""
cmake_minimum_required(VERSION 3.20)
project(probe NONE)
enable_testing()
add_test(NAME Flaky.FailsOnce COMMAND sh -c "if [ -f once ]; then exit 0; fi; touch once; echo 'noise'; echo 'x.cpp:3: Failure'; echo 'Value of: ready'; exit 1")
add_test(NAME Steady.Passes COMMAND true)
add_test(NAME Broken.FailsAlways COMMAND sh -c "echo 'y.cpp:9: Failure'; exit 1")
add_test(NAME Slow.TimesOutOnce COMMAND sh -c "if [ -f slow ]; then exit 0; fi; touch slow; echo 'waiting'; sleep 30")
set_tests_properties(Slow.TimesOutOnce PROPERTIES TIMEOUT 1)
"""


class RetriedTests(unittest.TestCase):
    def test_lists_each_test_that_passed_only_on_its_retry(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "CMakeLists.txt"), "w") as project:
                project.write(PROJECT)
            build = os.path.join(folder, "b")
            subprocess.run(["cmake", "-S", folder, "-B", build], check=True, capture_output=True)
            log = os.path.join(build, "ctest.log")
            subprocess.run(["ctest", "--test-dir", build, "--output-on-failure", "--repeat", "until-pass:2",
                            "-j", "4", "--output-log", log], capture_output=True)
            listed = subprocess.run([sys.executable, SCRIPT, log], check=True, capture_output=True,
                                    text=True).stdout
        self.assertIn("Tests that needed a second attempt (2):", listed)
        self.assertIn("== Flaky.FailsOnce, first attempt:", listed)
        self.assertIn("x.cpp:3: Failure", listed)
        self.assertIn("Value of: ready", listed)
        self.assertNotIn("noise", listed, "the failure is shown from its gtest marker")
        self.assertIn("== Slow.TimesOutOnce, first attempt:", listed)
        self.assertNotIn("Broken.FailsAlways", listed)
        self.assertNotIn("Steady.Passes", listed)

    def test_prints_nothing_when_no_test_was_retried(self):
        with tempfile.NamedTemporaryFile("w", suffix=".log") as log:
            log.write("    Start 1: A\n1/1 Test #1: A ....   Passed    0.01 sec\n\n100% tests passed\n")
            log.flush()
            listed = subprocess.run([sys.executable, SCRIPT, log.name], check=True, capture_output=True,
                                    text=True).stdout
        self.assertEqual(listed, "")


if __name__ == "__main__":
    unittest.main()
