#!/usr/bin/env bash
# Set-up and start: installs missing packages, builds, and starts the application with the
# arguments given (kolvane [--new-instance] [--] [FILE...]).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
exec "${KOLVANE_BUILD_DIR:-$root/build}/bin/kolvane" "$@"
