#!/usr/bin/python3
"""Runs commands as JUnit test cases and writes one JUnit XML file.

  junit_cases.py --suite format --out format.xml each [--jobs N] -- clang-format --dry-run < files
      one case per line of standard input, named by that line; the command gets it as its
      last argument
  junit_cases.py --suite web --out lint.xml case lint -- npm run lint
      one case named `lint`

A case passes when its command exits with status 0; the output of a failing case is printed
and kept in the XML. The exit status is 1 when any case failed.
"""

import argparse
import concurrent.futures
import os
import re
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

MAX_KEPT_OUTPUT = 64 * 1024
# Characters that XML 1.0 cannot carry (terminal colour codes among them).
XML_INVALID = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def run_case(name, argv, timeout):
    started = time.monotonic()
    try:
        # A process group of its own, so that a timeout ends the command's children too (npm runs
        # node): a child left holding the output pipe would keep the read waiting forever.
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, process_group=0)
    except OSError as error:
        return name, f"could not run {argv[0]}: {error}", "", time.monotonic() - started
    try:
        out, _ = process.communicate(timeout=timeout)
        failure = None if process.returncode == 0 else f"exit status {process.returncode}"
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        out, _ = process.communicate()
        failure = f"timed out after {timeout} s"
    return name, failure, out.decode("utf-8", "replace"), time.monotonic() - started


def write_junit(path, suite, results):
    failures = sum(1 for _, failure, _, _ in results if failure)
    root = ET.Element(
        "testsuite",
        name=suite,
        tests=str(len(results)),
        failures=str(failures),
        errors="0",
        time=f"{sum(r[3] for r in results):.3f}",
    )
    for name, failure, output, seconds in results:
        case = ET.SubElement(root, "testcase", classname=suite, name=name, time=f"{seconds:.3f}")
        if failure:
            element = ET.SubElement(case, "failure", message=failure)
            element.text = XML_INVALID.sub("", output[-MAX_KEPT_OUTPUT:])
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--suite", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--timeout", type=float, default=None, help="seconds per case")
    modes = parser.add_subparsers(dest="mode", required=True)
    each = modes.add_parser("each")
    each.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    each.add_argument("command", nargs="+")
    case = modes.add_parser("case")
    case.add_argument("name")
    case.add_argument("command", nargs="+")
    args = parser.parse_args()

    if args.mode == "each":
        items = [line.strip() for line in sys.stdin if line.strip()]
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(
                pool.map(lambda item: run_case(item, args.command + [item], args.timeout), items)
            )
    else:
        results = [run_case(args.name, args.command, args.timeout)]

    for name, failure, output, _ in results:
        if failure:
            print(f"--- {args.suite}: {name} failed ({failure})\n{output.rstrip()}")
    write_junit(args.out, args.suite, results)
    failed = sum(1 for r in results if r[1])
    print(f"{args.suite}: {len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
