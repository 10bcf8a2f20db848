#!/usr/bin/env bash
# Application end-to-end tests: the real binary under Xvfb on a private session bus.
# Usage: tests/run_e2e.sh [--window-manager] BUILD_DIR JUNIT_FILE [pytest arguments...]
# --window-manager runs the window, placement, focus, dialog and tray tests under xfwm4 with
# its compositor instead of the whole suite on the bare X server.
set -euo pipefail

pytest_options=()
window_tools=()
if [[ ${1:-} == --window-manager ]]; then
  pytest_options+=(--window-manager -o junit_suite_name=e2e-window-manager)
  window_tools+=(xfwm4)
  shift
fi
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [--window-manager] BUILD_DIR JUNIT_FILE [pytest arguments...]" >&2
  exit 2
fi
if [[ ! -d "$1" ]]; then
  echo "run_e2e.sh: no build folder $1" >&2
  exit 2
fi
build_dir=$(cd "$1" && pwd)
junit_file=$(realpath -m "$2")
shift 2
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

missing=()
for tool in xvfb-run Xvfb dbus-run-session pulseaudio pactl parec xdotool xwininfo xprop \
            localedef /usr/bin/WebKitWebDriver /usr/bin/python3 \
            ${window_tools[@]+"${window_tools[@]}"}; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
/usr/bin/python3 -c 'import pytest' 2>/dev/null || missing+=("python3-pytest")
/usr/bin/python3 -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null \
  || missing+=("python3-gi")
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "run_e2e.sh: missing ${missing[*]}" >&2
  echo "  (apt: xvfb dbus pulseaudio pulseaudio-utils xdotool x11-utils libc-bin" \
       "webkit2gtk-driver python3-gi python3-pytest xfwm4)" >&2
  exit 2
fi
if [[ ! -x "$build_dir/murmel" ]]; then
  echo "run_e2e.sh: no executable $build_dir/murmel (build first)" >&2
  exit 2
fi
if ! grep -qiE '^MURMEL_AUTOMATION:BOOL=(ON|TRUE|1)$' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  echo "run_e2e.sh: warning: $build_dir was configured without -DMURMEL_AUTOMATION=ON;" \
       "the tests that drive the page are skipped" >&2
fi

export MURMEL_BINARY="$build_dir/murmel"
mkdir -p "$(dirname "$junit_file")"
cd "$tests_dir/.."
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- \
  /usr/bin/python3 -m pytest tests/e2e --junitxml="$junit_file" -q -p no:cacheprovider \
  ${pytest_options[@]+"${pytest_options[@]}"} "$@"
