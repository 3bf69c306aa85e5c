#!/usr/bin/env bash
# Runs a test binary on an X server of its own, on the xcb platform:
#   tests/support/under-xvfb.sh <Xvfb> <width x height x depth> <binary> [arguments]
# It starts Xvfb, which picks a free display itself (-displayfd: no race between tests started
# at once), runs the binary on it and ends the server. Listing the binary's tests
# (--gtest_list_tests, as ctest's discovery does) needs no server and runs it directly. A test
# that skips fails; one that dies of a signal fails with its status (128 + the signal's number).
set -uo pipefail
xvfb="$1"
screen="$2"
shift 2
for argument in "$@"; do
  [ "$argument" = --gtest_list_tests ] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/kolvane-xvfb.XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

"$xvfb" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
# Xvfb writes the display's number once it accepts clients.
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb gave no display within 10 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
export QT_QPA_PLATFORM=xcb
unset XAUTHORITY
# A bus address that refuses at once (tests/support/NoSessionBus.h): without one, libdbus forks
# the test program to start a bus for the display, which can deadlock a sanitized build.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/kolvane-tests-no-session-bus}"
# These tests are here for the X server: one that skips on it fails. gtest's skip marker is
# reworded on the way, or ctest would count the run as skipped whatever the status. No text of
# this script holds that marker whole: bash quotes the pipeline when the test dies by a signal,
# and ctest reads that quote as well.
reword_skips() {
  awk 'BEGIN { marker = "[  SKIP" "PED ]" }
    {
      line = ""
      while ((at = index($0, marker))) {
        line = line substr($0, 1, at - 1) "[  SKIP" "PED on the X server: a failure ]"
        $0 = substr($0, at + length(marker))
        skipped = 1
      }
      print line $0; fflush()
    }
    END { exit skipped }'
}
"$@" 2>&1 | reword_skips
status=("${PIPESTATUS[@]}")
if [ "${status[0]}" -gt 128 ]; then
  echo "under-xvfb.sh: the test died of signal $(kill -l "$((status[0] - 128))") (status ${status[0]})" >&2
fi
[ "${status[0]}" -ne 0 ] && exit "${status[0]}"
exit "${status[1]}"
