#!/usr/bin/env bash
# Makes the screenshots of the windows, panels and alerts at 1x and 2x into screenshots/ (or the
# folder given), from the tests that show them, under the offscreen platform. Build first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KOLVANE_BUILD_DIR:-$root/build}"
out="${1:-$root/screenshots}"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen KOLVANE_SCREENSHOTS="$out"

# Alerts (the close and combine questions among them) and the save panel of the document layer.
"$build/bin/kolvane_documents_tests" --gtest_filter='AlertScreenshots.*:MessageBoxPrompter.ButtonsStand*:MessageBoxPrompter.TextsLayOutAtAnAlertsWidth:RecoveryTest.TheRecoveryAlertOnScreen' >/dev/null

# The canvas in its test window, light and dark, grabbed at each device pixel ratio for real
# (the canvas picks its checkerboard tile and its reduced copies by the ratio).
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale "$build/bin/kolvane_canvas_tests" --gtest_filter='CanvasScreenshots.*' >/dev/null
done

# The save panel with its options view, and the loss question.
"$build/bin/kolvane_export_tests" --gtest_filter='SaveFixture.TheRealSavePanelWithItsOptions:SaveFixture.TheLossQuestionOnScreen' >/dev/null

# The save panel at its first size on a Full HD screen: the browser's columns whole, its options
# view under it.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
    "$build/bin/kolvane_export_tests" --gtest_filter='SaveFixture.TheSavePanelAtItsFirstSize' >/dev/null

# The drawn symbols, and the panels' small views (coins in every state, pins, the checkerboard,
# thumbnails and cards), light and dark.
"$build/bin/kolvane_palette_tests" --gtest_filter='SymbolsScreenshots.*' >/dev/null
"$build/bin/kolvane_smallviews_tests" --gtest_filter='SmallViewsScreenshots.*' >/dev/null

# Editor windows on a Full HD offscreen screen: a large photo fitted, light and dark, a frame
# with two tabs, the Resize Image and Resize Canvas sheets over a window, the question about a
# pasted picture larger than the canvas and the New Image dialog, the adjust card over a photo
# (Blur; Invert Colors with a selection), the colour picker below the
# canvas's middle, the "Nothing is selected." sheet, the Import Stamp panel and a menu of the
# window's commands as validation left it, grabbed at each device pixel
# ratio for real; then on a real X server: one window, the Resize Image sheet over it on the
# screen, and a picture pasted from another process.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorScreenshots.*:CommandScreenshots.*' >/dev/null
done

# A window in viewer mode on the first of two pictures, and after a step to the second.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorBrowsing.Screenshots*' >/dev/null
done
# A large photo read ahead and stepped to, shown from its reduced copy.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
    "$build/bin/kolvane_editor_tests" --gtest_filter='EditorBrowsing.APhotoReadAhead*' >/dev/null

# The About panel, the Credits window, the shortcuts help (on a 1280 × 800 screen, scrolled to
# its last line) and the uninstaller's confirmation and result, light and dark.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/app/help/offscreen-1280x800.json" \
    "$build/bin/kolvane_help_tests" --gtest_filter='HelpOnScreen.Screenshots:UninstallAlertsOnScreen.*' >/dev/null
# The Settings window on a 1280 × 600 screen: without and with the "New window" group, and
# scrolled to its foot, light and dark.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/app/settings/offscreen-1280x600.json" \
    "$build/bin/kolvane_settings_tests" --gtest_filter='SettingsWindow.Screenshots' >/dev/null

# The Choose Folder panel with its message and its Browse button.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
    "$build/bin/kolvane_app_tests" --gtest_filter='OpenOperations.TheChooseFolderPanelOnScreen' >/dev/null
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorUnderX11.*' >/dev/null
fi

# The export sheet over a photo on a real X server: for JPEG (quality row, well, metadata
# pop-up), a three-frame GIF (frames box), PNG without transparency, BMP, and a width typed and
# left with Tab (the height, percentage and footer following), light and dark, at 1x and 2x (a
# screen twice as large, so the window keeps its size in points).
if command -v xvfb-run >/dev/null; then
    for scale in 1 2; do
        QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 $((1920 * scale))x$((1080 * scale))x24" \
            "$build/bin/kolvane_export_tests" --gtest_filter='ExportSheetUnderX11.*' >/dev/null
    done
fi

# The video stage over real players, light and dark: at its start with the play button, at 2×
# with the badge and the bar, the notice of a video that can't be played, and a portrait clip in
# a landscape stage; grabbed at each device pixel ratio for real.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale "$build/bin/kolvane_video_stage_tests" --gtest_filter='VideoStage.Screenshots' >/dev/null
done

# A test panel peeking in at the left, right and top edge over the canvas, light and dark.
"$build/bin/kolvane_panels_tests" --gtest_filter='RevealScreenshots.*' >/dev/null
# The welcome card with and without its "Back to" link, and the viewer pill, light and dark.
"$build/bin/kolvane_panels_tests" --gtest_filter='WelcomeAndPillScreenshots.*' >/dev/null

# The colour block and coin board with their rings, the colour picker for each target and in its
# popover, the look card with the shadow off and on, the stamp picker with ten stamps of the
# user's, light and dark.
"$build/bin/kolvane_controls_tests" --gtest_filter='ColorScreenshots.*' >/dev/null
# The screen sampler's overlay with its magnifier, on an X server.
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
        "$build/bin/kolvane_controls_tests" --gtest_filter='PickerUnderX11.TheOverlayOnScreen' >/dev/null
fi

# The update check's result alerts (a newer build, none newer), its failure alert and the screen
# capture's error alert, light and dark, at 1x and 2x; then the capture's area overlay mid-drag
# over another program's pattern on an X server, at 1x and 2x.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale "$build/bin/kolvane_app_tests" --gtest_filter='AlertScreenshots.*' >/dev/null
done
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
    for scale in 1 2; do
        QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24 -br -noreset" \
            "$build/bin/kolvane_capture_tests" --gtest_filter='CaptureUnderX11.AnAreaDragTakesThosePixels' >/dev/null
    done
fi

# The colour popover below the middle of an editor window's canvas, light and dark.
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
    "$build/bin/kolvane_editor_tests" --gtest_filter='EditorPanels.ScreenshotOfTheColourPopoverAtTheCanvasMiddle' >/dev/null


# The status strip in viewer mode (place, selection, pointer) and in edit mode (three frames),
# the Info tab with facts, three sections, a failed add form and a value cut at four lines, and
# the Info tab on the docked side panel with the strip atop the canvas,
# light and dark.
"$build/bin/kolvane_panels_tests" --gtest_filter='StatusStripScreenshots.*:InfoTabScreenshots.*:PanelPlacesScreenshots.*' >/dev/null

# The workbench: docked panels with four layers (hidden, objects, a third, the active card), a
# rename field and a drop outline, the Frames tab during playback, Auto-Hide with the tip and with
# the side peek under the peeking deck, Full View with its tip and with the deck peek and its coin;
# light and dark.
"$build/bin/kolvane_panels_tests" --gtest_filter='WorkbenchScreenshots.*' >/dev/null

# The Layers tab with three layers and its Combine menu's chevron, light.
"$build/bin/kolvane_panels_tests" --gtest_filter='LayersFixture.TheCombineButtonOnScreen' >/dev/null

# The tool deck with the rows of the pencil, rectangle, text, bubble, stamp, magnifier, magic wand,
# crop and two selected objects, and in a narrow window; every symbol of the controls at 16 and
# in 32 coins; the Tools menu with its icons and ticks, Brushes, Stamps and the Colors menu with
# Left Color; light and dark.
"$build/bin/kolvane_controls_tests" --gtest_filter='DeckFixture.TheRowsOnScreen:OptionsFixture.InANarrowWindowOnlyTheHintGivesWay:ToolSymbols.OnScreen:MenusFixture.OnScreen' >/dev/null
# What tools/run.sh starts, on a picture, on a real X server with settings of its own: out of
# viewer mode (Ctrl+Shift+Y), the Arrow tool by its key and the pointer at the top edge, where
# the tool deck peeks in.
if command -v xvfb-run >/dev/null && command -v import >/dev/null && command -v xdotool >/dev/null; then
    home="$(mktemp -d)"
    picture="$home/run-picture.png"
    convert -size 1200x800 gradient:'#2F6FED-#F28C28' "$picture"
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "\"$build/bin/kolvane\" --new-instance \"$picture\" & sleep 5
            xdotool mousemove 800 500 click 1; sleep 0.5; xdotool key ctrl+shift+y; sleep 0.5; xdotool key r
            sleep 0.5; xdotool mousemove 800 61; sleep 0.3; xdotool mousemove 800 60; sleep 2
            import -window root \"$out/run-window@1x.png\"; kill \$!" >/dev/null 2>&1 || true
    rm -rf "$home"
fi

# The program itself: a picture from the command line and the welcome window on fresh
# settings, the File, Edit, Image and View menus open over a window, and the canvas's context
# menu (with its Image & Layers submenu) from a real right-click, on an X server.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/kolvane_app_tests" --gtest_filter='ProgramUnderX11.APicture*:ProgramUnderX11.WithoutAFile*' >/dev/null
    for scale in 1 2; do
        QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
            "$build/bin/kolvane_app_tests" --gtest_filter='AppUnderX11.TheMenusOverAWindow:AppUnderX11.TheContextMenuOverAWindow' >/dev/null
    done
fi

# The program's first window, whole, on X servers of the test's own: a photo at scale 2 on a
# 1920 × 1080 screen (program-window-scale2-1920x1080.png) and on a 1280 × 720 screen.
if command -v xvfb-run >/dev/null && command -v xprop >/dev/null && command -v import >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
        "$build/bin/kolvane_app_tests" --gtest_filter='ScreensUnderX11.*' >/dev/null
fi

# The running program on an X server, driven by real input: a picture opened in viewer mode, the
# context menu of a right-click, then edit mode (Viewer Mode off, Tab for the panels) with a
# brush stroke and an arrow. Needs xdotool and ImageMagick's import.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
    sandbox=$(mktemp -d) && mkdir -m 700 "$sandbox/run"
    convert -size 800x600 gradient:red-blue -fill yellow -draw "circle 400 300 400 450" "$sandbox/picture.png"
    HOME="$sandbox" XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/run" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        "$0" "$1/picture.png" & app=$!
        sleep 4; xdotool mousemove 800 500; sleep 0.3
        xdotool click 3; sleep 1; import -window root "$2/program-viewer-context-menu.png"; xdotool key Escape
        xdotool key ctrl+shift+y; sleep 0.5; xdotool key Tab; sleep 1
        xdotool key b; xdotool mousemove 600 400 mousedown 1
        for x in 650 700 750 800 850; do xdotool mousemove $x 450; sleep 0.05; done; xdotool mouseup 1
        xdotool key r; xdotool mousemove 700 600 mousedown 1
        for x in 750 800 850 900; do xdotool mousemove $x 700; sleep 0.05; done; xdotool mouseup 1; sleep 1
        import -window root "$2/program-editing.png"
        kill $app' "$build/bin/kolvane" "$sandbox" "$out"
    rm -rf "$sandbox"
fi

# The running program playing a video on an X server: the stage after the start, a click on the
# video (pause), a right-click for the Video menu, and Right (a frame on). Needs ffmpeg.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null && command -v ffmpeg >/dev/null; then
    sandbox=$(mktemp -d) && mkdir -m 700 "$sandbox/run"
    ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=30:d=6 -c:v libx264 -pix_fmt yuv420p "$sandbox/clip.mp4"
    HOME="$sandbox" XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/run" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        "$0" "$1/clip.mp4" & app=$!
        sleep 5; import -window root "$2/program-video-playing.png"
        xdotool mousemove 800 400 click 1; sleep 1; import -window root "$2/program-video-paused.png"
        xdotool click 3; sleep 1; import -window root "$2/program-video-context-menu.png"; xdotool key Escape
        xdotool key Right; sleep 1; import -window root "$2/program-video-step.png"
        kill $app' "$build/bin/kolvane" "$sandbox" "$out"
    # A damaged video, read in the decoder helper: its alert, and the program stays up.
    cp "$root/tests/data/video/random-bytes.mp4" "$sandbox/"
    HOME="$sandbox" XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/run" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        "$0" "$1/random-bytes.mp4" & app=$!
        sleep 5; import -window root "$2/program-video-damaged.png"
        kill $app' "$build/bin/kolvane" "$sandbox" "$out"
    rm -rf "$sandbox"
fi

# The program used as a user would, on a folder of a PNG, a JPEG and an animated GIF: viewer
# mode and a step with the arrow key, edit mode with a pencil stroke and the close question,
# a picture cut off before its first row handed to the running copy with its error, and a JPEG
# cut in half, shown in part with its note; on an X server.
if command -v xvfb-run >/dev/null && command -v import >/dev/null && command -v xdotool >/dev/null; then
    home="$(mktemp -d)"
    mkdir -p "$home/pics" "$home/run" && chmod 700 "$home/run"
    convert -size 800x600 gradient:'#2F6FED-#F28C28' "$home/pics/a.png"
    convert -size 640x480 plasma:fractal "$home/pics/b.jpg"
    convert -size 200x200 xc:red xc:blue xc:yellow -set delay 50 -loop 0 "$home/pics/c.gif"
    head -c 60 "$home/pics/a.png" >"$home/cut.png"
    head -c "$(($(stat -c %s "$home/pics/b.jpg") / 2))" "$home/pics/b.jpg" >"$home/half.jpg"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "\"$build/bin/kolvane\" \"$home/pics/a.png\" & sleep 4
            xdotool mousemove 800 500 click 1; import -window root \"$out/program-viewer@1x.png\"
            xdotool key Down; sleep 1; import -window root \"$out/program-viewer-step@1x.png\"
            xdotool key Up; sleep 1; xdotool key ctrl+shift+y p; sleep 0.5
            xdotool mousemove 500 300 mousedown 1 mousemove 700 400 mousemove 900 400 mouseup 1; sleep 0.5
            xdotool key ctrl+w; sleep 1; import -window root \"$out/program-close-question@1x.png\"
            xdotool key Escape; \"$build/bin/kolvane\" \"$home/cut.png\"; sleep 2
            for w in \$(xdotool search --onlyvisible --name '^Kolvane\$'); do xdotool windowraise \$w; done; sleep 0.5
            import -window root \"$out/program-open-error@1x.png\"
            xdotool key Return; \"$build/bin/kolvane\" \"$home/half.jpg\"; sleep 2
            import -window root \"$out/program-partial@1x.png\"; kill -9 \$!" >/dev/null 2>&1 || true
    rm -rf "$home"
fi

# A folder given on the command line, as a file manager's "Open With" on a folder starts the
# program: its first picture in viewer mode with "1 of 3" in the title, at 1x and 2x, and a step
# to the second with the arrow key; then the same folder handed to the running copy by a second
# start; on an X server.
if command -v xvfb-run >/dev/null && command -v import >/dev/null && command -v xdotool >/dev/null; then
    home="$(mktemp -d)"
    mkdir -p "$home/trip"
    convert -size 1200x800 gradient:'#2F6FED-#F28C28' "$home/trip/a.png"
    convert -size 640x480 plasma:fractal "$home/trip/b.jpg"
    convert -size 800x600 xc:'#3C8D5A' "$home/trip/c.png"
    for scale in 1 2; do
        mkdir -p "$home/$scale/run" && chmod 700 "$home/$scale/run"
        HOME="$home/$scale" XDG_CONFIG_HOME="$home/$scale/config" XDG_DATA_HOME="$home/$scale/data" \
            XDG_RUNTIME_DIR="$home/$scale/run" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
            xvfb-run -a -s "-screen 0 1920x1080x24" sh -c "\"$build/bin/kolvane\" -- \"$home/trip\" & sleep 5
                import -window root \"$out/program-folder-viewer@${scale}x.png\"
                xdotool mousemove 960 540 key Down; sleep 0.8; import -window root \"$out/program-folder-step@${scale}x.png\"
                kill \$!" >/dev/null 2>&1 || true
    done
    mkdir -p "$home/handed/run" && chmod 700 "$home/handed/run"
    HOME="$home/handed" XDG_CONFIG_HOME="$home/handed/config" XDG_DATA_HOME="$home/handed/data" \
        XDG_RUNTIME_DIR="$home/handed/run" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1920x1080x24" sh -c "\"$build/bin/kolvane\" & sleep 4
            \"$build/bin/kolvane\" -- \"$home/trip\"; sleep 3
            import -window root \"$out/program-folder-handed@1x.png\"; kill \$!" >/dev/null 2>&1 || true
    rm -rf "$home"
fi

echo "screenshots in $out"

# The Batch Convert window, light and dark, on an X server at 1x and at QT_SCALE_FACTOR=2: new,
# JPEG with its quality and "Scale to", a run with its bar and three problem lines, and finished
# with "Show in File Manager".
if command -v xvfb-run >/dev/null; then
    for scale in 1 2; do
        shots="$out"
        [ "$scale" = 1 ] || shots="$out/scale$scale"
        KOLVANE_SCREENSHOTS="$shots" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
            "$build/bin/kolvane_export_tests" --gtest_filter='BatchWindowTest.Screenshots' >/dev/null
    done
fi

# The quick preview on a real X server at 1x and 2x, light and dark, from the panel's own grab (no
# compositor: the panel is an opaque square): a landscape and a portrait photo, a text file's
# problem, a playing video with its bar, a long name shortened in the middle and an AV1 clip the
# player cannot play.
if command -v xvfb-run >/dev/null; then
    for scale in 1 2; do
        QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 $((1920 * scale))x$((1080 * scale))x24" \
            "$build/bin/kolvane_preview_tests" --gtest_filter='PreviewScreenshotsUnderX11.*' >/dev/null
    done
fi

# The File Types window, light and dark, on an X server at 1x and at QT_SCALE_FACTOR=2: mixed
# rows (ours, another app's, no app, only ours), busy with a request out, and with a refusal's
# problem under the buttons; then a service's error alert from the program itself.
if command -v xvfb-run >/dev/null; then
    for scale in 1 2; do
        shots="$out"
        [ "$scale" = 1 ] || shots="$out/scale$scale"
        mkdir -p "$shots"
        KOLVANE_SCREENSHOTS="$shots" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
            "$build/bin/kolvane_app_tests" --gtest_filter='FileTypesViewTest.Screenshots' >/dev/null
    done
    for scale in 1 2; do
        shots="$out"
        [ "$scale" = 1 ] || shots="$out/scale$scale"
        KOLVANE_SCREENSHOTS="$shots" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
            "$build/bin/kolvane_app_tests" --gtest_filter='ProgramUnderX11.AServiceErrorShowsItsAlertAndThenTheProgramEnds' >/dev/null
    done
fi

# The photo picker with three cells selected and as a sheet over an editor window, and the
# sharing menu over a window, at 1x and 2x.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_viewer_photos_tests" \
        --gtest_filter='PhotosImporterTest.ThreePicks*:PhotosImporterTest.ASheetOnAKeyEditorWindow*' >/dev/null
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorSending.ScreenshotsOfTheShareMenu' >/dev/null
done

# The Save to Photos question and the close question of an edited photo over its editor window,
# light and dark, at 1x and 2x.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorPhotos.ScreenshotsOfTheSaveToPhotosAndCloseQuestions' >/dev/null
done

# A photo editing session's view (the editor of Kolvane Photos) with the Blur card over a photo,
# and its right-click menu, light and dark, at 1x and 2x.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_photos_extension_tests" --gtest_filter='PhotoEditingScreenshots.*' >/dev/null
done

# On a real X server at 1x and QT_SCALE_FACTOR=2, light and dark: the Photos Library window (the
# browser on the fixture library with both sections, the selected favourite and the video's badge;
# the unknown and denied screens), and Kolvane Photos (the host window with the editor module, its
# adjust card, the canvas's context menu and the cancel question; the alert of a host without its
# module).
if command -v xvfb-run >/dev/null; then
    for scale in 1 2; do
        shots="$out"
        [ "$scale" = 1 ] || shots="$out/scale$scale"
        mkdir -p "$shots"
        for run in "kolvane_viewer_photos_tests PhotosLibraryWindowTest.Screenshots" \
                   "kolvane_photoediting_tests RealEditorInHostUnderX11.Screenshots:PhotosHostProgramUnderX11.AnEditorThatCannotBeLoaded*"; do
            read -r program filter <<<"$run"
            KOLVANE_SCREENSHOTS="$shots" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
                "$build/bin/$program" --gtest_filter="$filter" >/dev/null
        done
    done
fi

# On a real X server: the progress of an open whose decoder helper is stuck (stopped), as a sheet
# of the active editor window and as a small window of its own before any window shows.
if command -v xvfb-run >/dev/null; then
    KOLVANE_SCREENSHOTS="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='OpeningUnderX11.*' >/dev/null
fi

# A new user's first start on a real X server of 1920 × 1080 at 1x and 2x: the program in a
# fresh home shows the Photos Library window with the application's menu bar; then its File
# menu opened with F10 and the arrow key.
if command -v xvfb-run >/dev/null; then
    for scale in 1 2; do
        shots="$out"
        [ "$scale" = 1 ] || shots="$out/scale$scale"
        mkdir -p "$shots"
        fresh=$(mktemp -d)
        mkdir -p "$fresh/config" "$fresh/data" "$fresh/cache" "$fresh/runtime" "$fresh/tmp"
        chmod 700 "$fresh/runtime"
        HOME="$fresh" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" XDG_CACHE_HOME="$fresh/cache" \
        XDG_RUNTIME_DIR="$fresh/runtime" TMPDIR="$fresh/tmp" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
            xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
                "$1" & program=$!
                window=$(timeout 20 xdotool search --sync --onlyvisible --name "Photos Library" | head -n 1)
                sleep 1
                import -window root "$2/first-start.png"
                xdotool windowfocus --sync "$window" key F10 Right
                sleep 0.5
                import -window root "$2/first-start-file-menu.png"
                kill "$program"; wait "$program" || true' _ "$build/bin/kolvane" "$shots"
        rm -rf "$fresh"
    done
fi

# Every window of the shell opened from the menu bar on a Full HD screen at scale 2 (Settings,
# File Types, About, Credits, Batch Convert, the shortcuts help, the uninstaller's question),
# each on an X server of its own that the test starts.
if command -v Xvfb >/dev/null; then
    "$root/tests/support/under-xvfb.sh" "$(command -v Xvfb)" 1920x1080x24 "$build/bin/kolvane_app_tests" \
        --gtest_filter='ScreensUnderX11.EveryWindowOfTheShellLiesInsideTheScreen' >/dev/null
fi

# Capture Screen ▸ Window… on a real X server: the window of another program under the pointer
# lit on the frozen screen.
if command -v Xvfb >/dev/null; then
    "$root/tests/support/under-xvfb.sh" "$(command -v Xvfb)" 1280x800x24 "$build/bin/kolvane_capture_tests" \
        --gtest_filter='CaptureUnderX11.AWindowCaptureLightsTheWindowUnderThePointerAndAClickTakesIt' >/dev/null
fi

# Video on a real X server: a BT.709 colour clip playing beside ffmpeg's own decode of it, and a
# video opened through File ▸ Open… in its window.
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/kolvane_video_stage_tests" --gtest_filter='VideoColoursUnderX11.ABt709ClipPlayingBesideFfmpegsDecode' >/dev/null
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/kolvane_app_tests" --gtest_filter='VideoOpeningUnderX11.OpenFromThePanelShowsAndPlaysTheVideo' >/dev/null
fi

# The quick preview as the screen itself shows it (a grab of the root window, not of the panel),
# started by its service with the pointer at (300, 200), over another program's window, without
# a window manager and under openbox (no compositor either way), at 1x and 2x: its corners show
# the panel, never black.
if command -v xvfb-run >/dev/null && command -v openbox >/dev/null; then
    pictures=$(mktemp -d)
    picture="$pictures/a b.jpg"
    convert -size 600x400 gradient:'#d04040'-'#4040d0' "$picture"
    for scale in 1 2; do
        shots="$out"
        [ "$scale" = 1 ] || shots="$out/scale$scale"
        mkdir -p "$shots"
        for wm in none openbox; do
            fresh=$(mktemp -d)
            mkdir -p "$fresh/config" "$fresh/data" "$fresh/cache" "$fresh/runtime" "$fresh/tmp"
            chmod 700 "$fresh/runtime"
            HOME="$fresh" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" XDG_CACHE_HOME="$fresh/cache" \
            XDG_RUNTIME_DIR="$fresh/runtime" TMPDIR="$fresh/tmp" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
                xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
                    if [ "$4" = openbox ]; then openbox --sm-disable & manager=$!; sleep 1; fi
                    xlogo -geometry 1920x1080+0+0 -bg "#88aa88" -fg "#557755" 2>/dev/null & backdrop=$!
                    sleep 0.5
                    xdotool mousemove 300 200
                    "$1" --service preview -- "$2" & program=$!
                    timeout 20 xdotool search --sync --onlyvisible --class kolvane >/dev/null
                    sleep 2
                    import -window root "$3/preview-on-screen-$4.png"
                    kill "$program" "$backdrop"; [ -n "${manager:-}" ] && kill "$manager"
                    wait "$program" || true' _ "$build/bin/kolvane" "$picture" "$shots" "$wm"
            rm -rf "$fresh"
        done
    done
    rm -rf "$pictures"
fi

# A large photo opened while its full decode is held: the window at the picture's size showing
# the quick copy with "Still opening…" in the status strip, then with the full layer.
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorPendingLayer.TheQuickCopyShows*' >/dev/null
done

# A video handed to a running copy, by a second start and by the preview service, on a real X
# server as the screen shows it; and the preview's poster where the frames go, before the
# player's first frame.
"$root/tests/support/under-xvfb.sh" "$(command -v Xvfb)" 1920x1080x24 "$build/bin/kolvane_app_tests" \
    --gtest_filter='VideoHandOffUnderX11.*' >/dev/null
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/editor/offscreen-1920x1080.json" \
    "$build/bin/kolvane_preview_tests" --gtest_filter='PreviewVideo.ThePosterShowsUntilThePlayersFirstFrame' >/dev/null

# Viewer mode on a real X server, stepping to a large photo not read ahead while its full decode
# is held: the window showing the quick copy with "Still opening…", then the full layer.
if command -v xvfb-run >/dev/null; then
    KOLVANE_SCREENSHOTS="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/kolvane_editor_tests" --gtest_filter='EditorPendingStep.AStepShows*' >/dev/null
fi

# A 24-megapixel photo handed to a running copy on a real X server (so read by nothing ahead),
# as the screen shows it: grabs one after the other from the hand-over (the quick copy, then
# the full layer replacing it), and the window settled.
if command -v xvfb-run >/dev/null; then
    pictures=$(mktemp -d)
    convert -size 800x600 gradient:'#d04040'-'#4040d0' "$pictures/small.jpg"
    convert -size 6000x4000 -seed 7 plasma:fractal -quality 90 "$pictures/photo.jpg"
    fresh=$(mktemp -d)
    mkdir -p "$fresh/config" "$fresh/data" "$fresh/cache" "$fresh/runtime" "$fresh/tmp"
    chmod 700 "$fresh/runtime"
    HOME="$fresh" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" XDG_CACHE_HOME="$fresh/cache" \
    XDG_RUNTIME_DIR="$fresh/runtime" TMPDIR="$fresh/tmp" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
            "$1" "$2/small.jpg" & program=$!
            timeout 20 xdotool search --sync --onlyvisible --class kolvane >/dev/null
            sleep 2
            "$1" "$2/photo.jpg"
            for i in 1 2 3 4 5 6; do xwd -root -silent > "$2/open-$i.xwd"; done
            sleep 2
            import -window root "$3/photo-handed-over.png"
            for i in 1 2 3 4 5 6; do convert "$2/open-$i.xwd" "$3/photo-handed-over-$i.png"; done
            kill "$program"; wait "$program" || true' _ "$build/bin/kolvane" "$pictures" "$out"
    rm -rf "$fresh" "$pictures"
fi

# The quick preview of a 24-megapixel photo, started by its service with no copy running (the
# start sizes the photo and makes its thumbnail beside the launch), as the screen shows it half
# a second after the panel appears (beside the pointer, which is at the screen's centre): the
# thumbnail and "6000 × 4000" in the caption.
if command -v xvfb-run >/dev/null; then
    pictures=$(mktemp -d)
    fresh=$(mktemp -d)
    mkdir -p "$fresh/config" "$fresh/data" "$fresh/cache" "$fresh/runtime" "$fresh/tmp"
    chmod 700 "$fresh/runtime"
    convert \( -size 3000x2000 xc:'#c03020' xc:'#20a040' +append \) \( -size 3000x2000 xc:'#2040c0' xc:'#e0c020' +append \) \
        -append -attenuate 4 +noise Uniform -quality 90 "$pictures/photo.jpg"
    HOME="$fresh" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" XDG_CACHE_HOME="$fresh/cache" \
    XDG_RUNTIME_DIR="$fresh/runtime" TMPDIR="$fresh/tmp" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
            "$1" --service preview -- "$2" & program=$!
            timeout 20 xdotool search --sync --onlyvisible --class kolvane >/dev/null && sleep 0.5
            import -window root "$3/preview-24mp-started-by-its-service.png"
            kill "$program"; wait "$program" || true' _ "$build/bin/kolvane" "$pictures/photo.jpg" "$out"
    rm -rf "$fresh" "$pictures"
fi
