#!/usr/bin/env python3
"""Runs tools/check-modules.py on one fixture tree and compares its exit status and report.

Usage: CheckModulesTest.py <check script> <fixture folder> [<expected file> [<option>...]]

The fixture folder holds modules.jsonl, the tree it describes and expected.txt (or the expected
file named): the exit status on the first line ("exit 1"), then the report lines exactly, with the
fixture folder written as <fixture>. The options go to the check before its arguments.
"""

import os
import subprocess
import sys


def main(argv):
    script, fixture = argv[1], os.path.abspath(argv[2])
    expected_name = argv[3] if len(argv) > 3 else "expected.txt"
    options = argv[4:]
    with open(os.path.join(fixture, expected_name), encoding="utf-8") as expected_file:
        expected = expected_file.read().splitlines()
    run = subprocess.run(
        [sys.executable, script, *options, os.path.join(fixture, "modules.jsonl"), os.path.join(fixture, "src")],
        capture_output=True, text=True, check=False)
    actual = [f"exit {run.returncode}"] + run.stdout.replace(fixture, "<fixture>").splitlines()
    if actual != expected:
        print("expected:", *expected, sep="\n  ")
        print("actual:", *actual, sep="\n  ")
        print("stderr:", run.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
