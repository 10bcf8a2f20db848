#!/usr/bin/python3
"""Sums up every JUnit XML file below a folder.

  junit_summary.py RESULTS_DIR

Prints the failed cases by name, then the skipped ones, and ends with the line
`N passed, N failed`. Skipped and disabled cases count as neither. A file that cannot be read
counts as one failed case. Exit status 1 when anything failed or nothing ran.
"""

import pathlib
import sys
import xml.etree.ElementTree as ET


def case_outcome(case):
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    if case.find("skipped") is not None or case.get("status") in ("disabled", "notrun"):
        return "skipped"
    return "passed"


def case_label(source, case):
    name = case.get("name") or "(unnamed)"
    classname = case.get("classname")
    if classname and classname != name and classname != source:
        name = f"{classname} > {name}"
    return f"{source}: {name}"


def collect(results_dir):
    outcomes = {"passed": [], "failed": [], "skipped": []}
    for path in sorted(pathlib.Path(results_dir).rglob("*.xml")):
        source = path.relative_to(results_dir).with_suffix("").as_posix()
        try:
            cases = list(ET.parse(path).getroot().iter("testcase"))
        except (ET.ParseError, OSError) as error:
            outcomes["failed"].append(f"{source}: unreadable JUnit XML ({error})")
            continue
        for case in cases:
            outcomes[case_outcome(case)].append(case_label(source, case))
    return outcomes


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outcomes = collect(pathlib.Path(sys.argv[1]))
    passed, failed, skipped = outcomes["passed"], outcomes["failed"], outcomes["skipped"]
    if failed:
        print(f"Failed ({len(failed)}):")
        for label in failed:
            print(f"  {label}")
    if skipped:
        print(f"Skipped ({len(skipped)}): " + ", ".join(skipped))
    if not passed and not failed:
        print("No test results were written.")
    print(f"{len(passed)} passed, {len(failed)} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
