#!/usr/bin/python3
"""Writes tests/test_costs.txt from the times ctest measured in build folders.

    python3 tools/test_costs.py build/sanitize build/release [...] > tests/test_costs.txt

Each build folder's Testing/Temporary/CTestCostData.txt holds the mean seconds of every test
ctest ran there. The output has a line "<test> <seconds>" per test that took at least a second
(the larger time when two folders name it), longest first; tests/CMakeLists.txt gives those
tests their time as COST, so that a ctest run without times of its own (a fresh clone, as in CI)
starts the longest tests first.
"""
import os
import sys

SHORTEST = 1.0


def read_costs(build):
    """Test name -> mean seconds, from a build folder's ctest cost data."""
    path = os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")
    costs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if fields == ["---"]:
                break  # the names of failed tests follow
            if len(fields) != 3:
                continue
            try:
                costs[fields[0]] = float(fields[2])
            except ValueError:
                continue
    return costs


def main(argv):
    if len(argv) < 2:
        sys.exit("usage: test_costs.py BUILD_DIR [BUILD_DIR ...]")
    merged = {}
    for build in argv[1:]:
        for name, seconds in read_costs(build).items():
            merged[name] = max(seconds, merged.get(name, 0.0))
    print("# Seconds each test took in a ctest run (tools/test_costs.py writes this file), so that")
    print("# a run without times of its own starts the longest tests first.")
    for name, seconds in sorted(merged.items(), key=lambda item: (-item[1], item[0])):
        if seconds >= SHORTEST:
            print("%s %d" % (name, round(seconds)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
