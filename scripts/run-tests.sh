#!/usr/bin/env bash
# Runs every test suite against a configured and built tree and ends with the summary line
# `N passed, N failed`. Each suite writes JUnit XML into BUILD_DIR/test-results/; a suite that
# dies without writing its file counts as one failed case named after it. A failing suite does
# not stop the others. Exit status 1 when anything failed.
#
#   scripts/run-tests.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_DIR (a configured and built CMake tree)" >&2
    exit 2
fi
build_dir=$(realpath "$1")
results="$build_dir/test-results"
python=/usr/bin/python3
jobs=$(nproc)
native_dirs=(framework shell tools bench tests)

rm -rf "$results"
mkdir -p "$results"

banner() { printf '\n=== %s\n' "$*"; }
took() { echo "($1 took $((SECONDS - $2)) s)"; }

# A suite that could not report its own results becomes one failed case in SUITE-run.xml.
write_failed_case() {  # SUITE REASON
    echo "$1: $2"
    cat >"$results/$1-run.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="$1" tests="1" failures="1" errors="0">
  <testcase classname="$1" name="$2"><failure message="$2"/></testcase>
</testsuite>
EOF
}

# run_suite SUITE XML SECONDS COMMAND...: for tools that write their own JUnit file.
run_suite() {
    local suite=$1 xml=$2 seconds=$3 status started=$SECONDS
    shift 3
    banner "$suite"
    timeout --kill-after=30 "$seconds" "$@"
    status=$?
    took "$suite" "$started"
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        write_failed_case "$suite" "timed out after $seconds s"
    elif [ ! -s "$xml" ]; then
        write_failed_case "$suite" "exited with status $status without writing $(basename "$xml")"
    elif [ $status -ne 0 ] && ! grep -qE '<(failure|error)[ />]' "$xml"; then
        write_failed_case "$suite" "exited with status $status although no case failed"
    fi
}

# run_cases SUITE XML ARGS...: commands run as cases by junit_cases.py (see there).
run_cases() {
    local suite=$1 xml=$2 started=$SECONDS
    shift 2
    banner "$suite"
    if ! "$python" scripts/junit_cases.py --suite "$suite" --out "$xml" "$@" && [ ! -s "$xml" ]; then
        write_failed_case "$suite" "junit_cases.py failed"
    fi
    took "$suite" "$started"
}

# The project's C and C++ files; in a git checkout without ignored ones (build trees that other
# suites make, such as tools/loops/build, hold generated sources).
native_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- "${native_dirs[@]}" \
            | grep -E '\.(cpp|hpp|cc|h|c)$' | while IFS= read -r file; do
                [ -f "$file" ] && printf '%s\n' "$file"
            done | sort -u
    else
        find "${native_dirs[@]}" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \
            -o -name '*.h' -o -name '*.c' \) -not -path '*/node_modules/*' \
            -not -path '*/build/*' 2>/dev/null | sort
    fi
}

# The project's own translation units in the compilation database (generated ones excluded).
compiled_sources() {
    "$python" - "$build_dir/compile_commands.json" "$PWD" "${native_dirs[@]}" <<'EOF'
import json, os, sys
database, root, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
prefixes = tuple(os.path.join(root, d) + os.sep for d in dirs)
files = set()
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(prefixes) and path.endswith(".cpp"):
        files.add(os.path.relpath(path, root))
print("\n".join(sorted(files)))
EOF
}

native_sources | run_cases format "$results/format.xml" --timeout 120 \
    each -- clang-format --dry-run -Werror

if [ -f "$build_dir/compile_commands.json" ]; then
    compiled_sources | run_cases clang-tidy "$results/clang-tidy.xml" --timeout 600 \
        each --jobs "$jobs" -- clang-tidy -p "$build_dir" --quiet
else
    banner clang-tidy
    write_failed_case clang-tidy "no compile_commands.json in $build_dir"
fi

run_suite native "$results/native.xml" 1200 \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir "$build_dir" --output-junit "$results/native.xml" --output-on-failure \
    --timeout 300

if [ -f ui/package.json ]; then
    run_cases web-lint "$results/web-lint.xml" --timeout 600 \
        case lint -- npm --prefix ui run --silent lint
    run_cases web-typecheck "$results/web-typecheck.xml" --timeout 600 \
        case typecheck -- npm --prefix ui run --silent typecheck
    export JUNIT_OUTPUT_DIR="$results"
    run_suite web-unit "$results/vitest.xml" 900 npm --prefix ui run test:unit
    run_suite web-browser "$results/playwright.xml" 900 npm --prefix ui run test:browser
    unset JUNIT_OUTPUT_DIR
else
    banner web
    echo "note: ui/package.json not written yet; web suites not run"
fi

# Every shipped loop decoded by ffmpeg, Chromium and WebKitGTK: length, seam, loudness, size.
run_cases loops "$results/loops.xml" --timeout 900 \
    case check-loops -- tools/loops/check-loops

# The loop measuring tools on synthetic loops, then the shipped loops: no goal that a loop
# meets in the baseline may be lost.
run_suite loop-figures "$results/loop-figures.xml" 300 \
    "$python" -m pytest -q -p no:cacheprovider tools/loops/measure tools/loops/check \
    --junitxml="$results/loop-figures.xml" -o junit_suite_name=loop-figures
run_cases loop-goals "$results/loop-goals.xml" --timeout 600 \
    case measure-loops -- tools/loops/measure-loops --baseline tools/loops/measure-baseline.json

if [ -f tests/run_e2e.sh ]; then
    run_suite e2e "$results/e2e.xml" 2400 bash tests/run_e2e.sh "$build_dir" "$results/e2e.xml"
    # The window, focus, dialog and tray tests again, as users run them: under a window
    # manager that frames, places and composites windows.
    run_suite e2e-window-manager "$results/e2e-window-manager.xml" 900 \
        bash tests/run_e2e.sh --window-manager "$build_dir" "$results/e2e-window-manager.xml"
else
    banner e2e
    echo "note: tests/run_e2e.sh not written yet; application end-to-end suite not run"
fi

banner summary
"$python" scripts/junit_summary.py "$results"
