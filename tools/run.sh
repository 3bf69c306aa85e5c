#!/usr/bin/env bash
# Set-up and start: installs missing packages, builds, and starts the application.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
app="${KOLVANE_BUILD_DIR:-$root/build}/bin/kolvane"
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "Built every library, test and benchmark; the application itself is not part of the build yet."
