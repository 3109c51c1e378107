#!/usr/bin/env python3
"""Prints how long each group of tests took in a ctest run, so that a slow group shows itself.

A group is a test's CTest label (unit, shell, integration, browser, window, macos); the times are
those of the JUnit file the run wrote (--output-junit). A group's time is its tests' own times
added up: ctest runs two at a time, so the groups add up to more than the run's wall time.

Usage: test-times.py BUILD_DIR JUNIT_FILE
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET

ORDER = ["unit", "shell", "integration", "browser", "window", "macos"]
SHOWN = {"macos": "macOS check"}
UNLABELLED = "(no label)"


def labels(build):
    """{test name: [its labels]} of every test the build defines."""
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                            capture_output=True, text=True, check=True).stdout
    found = {}
    for test in json.loads(listed)["tests"]:
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                found[test["name"]] = prop["value"]
    return found


def main():
    build, junit = sys.argv[1:]
    try:
        suite = ET.parse(junit).getroot()
        by_name = labels(build)
    except (OSError, ET.ParseError, subprocess.CalledProcessError) as e:
        print(f"test-times: no times to show ({e})")
        return
    groups = {}
    for case in suite.iter("testcase"):
        name, seconds = case.get("name"), float(case.get("time", 0))
        for label in by_name.get(name, [UNLABELLED]):
            g = groups.setdefault(label, {"tests": 0, "failed": 0, "seconds": 0.0, "slowest": (-1.0, "")})
            g["tests"] += 1
            g["failed"] += case.find("failure") is not None
            g["seconds"] += seconds
            g["slowest"] = max(g["slowest"], (seconds, name))
    order = [g for g in ORDER if g in groups] + sorted(set(groups) - set(ORDER))
    print(f"\nTime per group of tests (each test's own time, added up; the run took {suite.get('time')} s):")
    print(f"  {'group':12} {'tests':>6} {'failed':>6} {'time':>9}   slowest test")
    for label in order:
        g = groups[label]
        slowest_seconds, slowest = g["slowest"]
        print(f"  {SHOWN.get(label, label):12} {g['tests']:6} {g['failed']:6} {g['seconds']:7.1f} s"
              f"   {slowest} ({slowest_seconds:.1f} s)")


if __name__ == "__main__":
    main()
