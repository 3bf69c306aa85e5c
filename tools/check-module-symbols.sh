#!/usr/bin/env bash
# check-module-symbols.sh <program> <module>... — every symbol a module of the program leaves
# undefined must be defined by the program (which exports its symbols for its modules) or by a
# library the program or the module loads; otherwise loading the module would fail at run time.
set -euo pipefail
program=$1
shift
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
libraries() { ldd "$@" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'; }
{
  nm -D --defined-only "$program"
  for library in $(libraries "$program" "$@" | sort -u); do nm -D --defined-only "$library"; done
} | awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }' | sort -u > "$defined"
status=0
for module in "$@"; do
  missing=$(nm -D --undefined-only "$module" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' | sort -u |
            comm -23 - "$defined")
  if [ -n "$missing" ]; then
    echo "$module takes from $program what it does not define:" >&2
    echo "$missing" | c++filt | sed 's/^/  /' >&2
    status=1
  fi
done
exit $status
