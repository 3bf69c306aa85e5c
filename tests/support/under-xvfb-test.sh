#!/usr/bin/env bash
# Checks tests/support/under-xvfb.sh: a test that crashes on the X server ends with its status,
# and nothing in the output makes ctest count it as skipped; a test that passes passes.
#   tests/support/under-xvfb-test.sh <Xvfb>
set -u
wrapper="$(dirname "${BASH_SOURCE[0]}")/under-xvfb.sh"
xvfb="$1"
failed=0
output=$("$wrapper" "$xvfb" 640x480x24 sh -c 'echo "[ RUN      ] A.Crash"; kill -ABRT $$' 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
  echo "a crashed test ended with status 0"; failed=1
fi
if printf '%s\n' "$output" | grep -q '\[  SKIPPED \]'; then
  echo "a crashed test's output reads as a skip:"; printf '%s\n' "$output"; failed=1
fi
if ! "$wrapper" "$xvfb" 640x480x24 sh -c 'test -n "$DISPLAY"' >/dev/null 2>&1; then
  echo "a test that passes on the X server failed"; failed=1
fi
exit "$failed"
