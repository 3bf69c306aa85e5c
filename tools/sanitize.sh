#!/usr/bin/env bash
# Builds the project with one sanitizer into its own folder and runs the tests there:
#   tools/sanitize.sh address|undefined|thread [extra ctest arguments]
# address and undefined run the whole suite; thread runs the tests that start threads (the
# workers, queues and caches, the filter kernels, layer decoding, packages and quick copies).
# Any report fails the test that caused it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind="${1:-}"
case "$kind" in
  address|undefined|thread) shift ;;
  *) echo "usage: tools/sanitize.sh address|undefined|thread [ctest arguments]" >&2; exit 2 ;;
esac
"$root/tools/install-deps.sh"
build="${KOLVANE_SANITIZE_DIR:-$root/build-$kind}"
KOLVANE_BUILD_DIR="$build" KOLVANE_BUILD_TYPE=RelWithDebInfo "$root/tools/build.sh" \
  -DKOLVANE_SANITIZE="$kind" -DKOLVANE_BENCH=OFF

supp="$root/tools/sanitize"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Qt and the codec libraries are not built with the sanitizers: what they allocate at start-up
# and keep for the life of the process is not ours to report.
# The runtime's record of dynamic TLS guesses glibc's block layout, and with glibc 2.36 it can
# record a range that is not mapped; the leak check then dies reading it in a thread started by
# code loaded with dlopen. Dynamic TLS is left out of the roots instead.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
# Tests start tools (exiftool, ImageMagick) from threaded processes; the child only execs them.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$supp/tsan.supp"

filter=()
if [ "$kind" = thread ]; then
  filter=(-R '^(Dispatch|SerialQueue|Latch|DecoderPoolTest|DecoderSandboxTest|DecoderSandboxLimitTest|DecoderCorpusTest|Hooks/DecoderSandboxTest|CostCache|FilterThreads|GaussianBlur|MotionBlur|Noise|Pixellate|UnsharpMask|Vignette|ColorFilters|ColorFastPath|AdjustImage|AdjustmentApply|AdjustmentKinds|Layer|LayerVersion|KVPFile|PictureFile|QuickCopy|RemoveBackground|BackgroundFailure|Thumbnails|RecoveryTest|ImageDocumentsFixture|SaveFixture|FolderBrowsing|FolderBrowserSize|VideoFiles|VideoPlayback|VideoFile|MediaAsset|MediaPlayback|VideoStage|EditorBrowsing|EditorVideo|EditorRealVideo|EditorFileCommands|OpenOperations|FileRevealTest|InstanceServerTest|InstanceProcesses|SingleInstance|BatchConverterTest|BatchWindowTest|PreviewContent|PreviewPrefetchTest|PreviewVideo|PreviewKeys|PreviewGeometry|PreviewApp|MediaAsset/MediaAssetRoads|VideoHelper)\.')
  # The export estimate's queue and the sheets that run it.
  filter[1]="${filter[1]/'^('/'^(ExportState|ExportSheetRows|ExportSheetEditing|ExportSheetInWindow|'}"
fi
cd "$build"
# Sanitized binaries run several times slower: fewer at once, and a longer time-out.
ctest --output-on-failure --parallel "${KOLVANE_JOBS:-5}" --timeout 1800 "${filter[@]}" "$@"
