#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one: tools/fuzz.sh <name> [seconds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh"
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root"
# libstdc++ 12 hides <expected> unless __cpp_concepts says 202002; clang 16 has what
# std::expected needs (conditionally trivial destructors) but still reports 201907, and
# clang 14 lacks it altogether. fuzzer-no-link gives the libraries the coverage counters that
# steer libFuzzer into them.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS="-D__cpp_concepts=202002L -Wno-macro-redefined -fsanitize=fuzzer-no-link" -DKOLVANE_FUZZ=ON -DKOLVANE_BENCH=OFF \
  -DKOLVANE_SANITIZE=address -DKOLVANE_WERROR=OFF
[ $# -ge 1 ] || { ls "$root/fuzz"/*Fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//'; exit 0; }
cmake --build "$build" --target "kolvane_fuzz_$1" --parallel "${KOLVANE_JOBS:-$(nproc)}"
corpus="$build/corpus/$1"
mkdir -p "$corpus"
# The regression inputs, but for those on which a library ends the process (named *.aborts.*):
# they are safe only through the decoder helper, and libFuzzer would stop on them at once.
regression="$build/regression"
rm -rf "$regression"
mkdir -p "$regression"
(cd "$root/tests/data" && find . -type f ! -name '*.aborts.*' -exec cp --parents {} "$regression" \;)
# New inputs go to the working corpus; the committed seeds and regression inputs are read too.
QT_QPA_PLATFORM=offscreen "$build/bin/kolvane_fuzz_$1" -max_total_time="${2:-120}" -rss_limit_mb=4096 "$corpus" \
  "$root/fuzz/corpus/$1" "$regression"
