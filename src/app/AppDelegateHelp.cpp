// The About panel and the shortcuts help.
#include "app/AppDelegate.h"

#include "app/AboutPanel.h"
#include "app/Credits.h"
#include "app/LinkOpener.h"
#include "app/MainMenu.h"
#include "documents/Prompter.h"
#include "objects/Tool.h"


namespace {

// Starts and ends with an empty line, between the tool list and the notice; an empty line
// between its paragraphs.
const QString usagePage = QStringLiteral(
    "\n\n"
    "On the canvas: X  swap left/right colors · D  black & white · 0  transparent · [ ]  brush size · "
    "Space  pan · \u232B  clear selection · Esc  deselect · \u21A9  drop floating selection. "
    "The arrow keys nudge the selection (or the layer, with Move); \u21E7 adds to a selection and Alt "
    "subtracts. A right-drag paints with the right color; a right-click opens options.\n\n"
    "Drop pictures or folders on a window to open them; Kolvane \u25B8 File Types\u2026 sets which files "
    "open in Kolvane.\n\n"
    "Viewer mode: \u2191 \u2193, \u2190 \u2192 or the wheel show the folder's other pictures. Any change "
    "starts edit mode, where the wheel zooms (\u21E7-wheel or two fingers scroll). Viewer mode uses the "
    "Hand.\n\n"
    "Ctrl+Shift+I inverts the selection (with nothing selected: everything). Image \u25B8 Filters and "
    "Adjustments preview live, for this layer or all layers, inside the selection or not. The blur brush "
    "(5) softens where it is dragged.\n\n"
    "Ctrl+Alt+L opens the Photos Library window: albums and photos; the arrow keys go through the album; "
    "Ctrl+S saves into the same photo. File \u25B8 Import from Photos, Add to Photos, Share\u2026 Pictures "
    "dragged in from the file manager, a mail program or a browser open too.\n\n"
    "In the file manager: right-click pictures \u25B8 Open in Kolvane; right-click a folder or picture "
    "\u25B8 New Kolvane Picture in This Folder (saved into that folder); both switched in Settings \u25B8 "
    "File manager right-click. Right-click pictures \u25B8 Preview in Kolvane for a small preview by the "
    "pointer: \u2190 \u2192 the other selected files, \u21A9 opens, Esc, Space or a click elsewhere closes.\n\n"
    "Videos (with Settings \u25B8 Viewer \u25B8 Include videos) play in viewer mode. Space plays and "
    "pauses; \u2192 and \u2190 step through the speeds 1\u00D7, 2\u00D7, 3\u00D7, 4\u00D7, 5\u00D7, 10\u00D7, "
    "20\u00D7, 50\u00D7, 100\u00D7 forward and back; \u2191 \u2193 and the wheel go to the other files; "
    "paused, \u2190 \u2192 step one frame. Ctrl+E (Edit This Frame) opens the shown frame as a new picture "
    "whose Save starts in the video's folder. Auto play and its sound are in Settings \u25B8 Viewer. "
    "Videos are only watched, never changed.\n\n"
    "Esc in viewer mode, or the context menu's \u201CGo Back\u201D, closes the picture and goes back to the "
    "Photos Library or to its folder in the file manager.\n\n"
    "Settings \u25B8 Start offers the Photos Library, a blank image, the last picture, the last folder or "
    "Ask. The first Save over an opened picture asks whether to overwrite it or Save As.\n\n"
    "Objects: with Move, click one to change it, double-click text to retype it, \u21E7-click or "
    "\u21E7-drag to pick several. Stamps: click to place, drag for any size. Ctrl-click on a color coin "
    "sets the back fill color and \u21E7-click the text color. Speech bubbles take the left color for the "
    "edge, the right color for the fill and the text color for the words, with Edge + Fill, Edge Only, "
    "Fill Only and Corners in the tool bar. Layer \u25B8 Add on a New Layer. Remove Background: click a "
    "plain background.\n\n"
    "View \u25B8 Auto-Hide Toolbars and the pin. Tab  Full View (only the canvas; the edges reveal the "
    "tools and the side panels; View \u25B8 Layers & Colors picks the side). Ctrl+Shift+F  the same, in "
    "full screen.\n\n"
    "Guides: hold Ctrl to ignore them; the arrow keys move freely. Crop: drag the edges, \u21A9 crops, "
    "Esc resets. Pointing at an edge or corner of the canvas gives its handle (\u21E7 keeps the ratio)."
    "\n\n");

// Starts without a line break of its own, because the usage page before it already ends with an
// empty line.
const QString notice = QStringLiteral(
    "Kolvane is beta software, provided without warranty: keep copies of your pictures. It is not "
    "affiliated with or endorsed by the makers of the system and desktop it runs on. More under Help "
    "\u25B8 Credits and on the website.");

// Builds the first part of the help text from the tools themselves, one line per tool in the order
// allCases gives them. Keys and names come from shortcut and title, so a change there shows up
// here without editing this text.
QString toolLines()
{
    QStringList lines;
    // A tool with the key "b" and the title "Brush" would give "B", a tab, then "Brush".
    // Upper-casing affects only the display, and a digit key stays as it is.
    for (const Tool tool : allCases<Tool>())
        // The tab lines the names up in a column after the keys.
        lines << shortcut(tool).toUpper() + QLatin1Char('\t') + title(tool);
    // Joining puts breaks between the lines and none after the last; the two breaks that open the
    // usage page end that line and leave the empty one.
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Keeps no panel here; creating it once and bringing it forward again is left to AboutPanel.
void AppDelegate::showAbout()
{
    AboutPanel::show();
}

// Assembles one long alert, waits for the answer and then follows the button that was chosen. The
// Credits window and the website therefore open only after the help has been answered, not on top
// of it.
void AppDelegate::showHelp()
{
    // No window is set on the alert, in keeping with help that belongs to the whole application
    // and not to one picture.
    Alert alert;
    alert.message = Credits::versionString() + QStringLiteral(" \u00B7 keyboard shortcuts");
    // The order matters for the spacing: the usage page carries the empty lines on both of its
    // sides, so the three parts join without separators. Moving or dropping it would run the tool
    // list into the notice.
    alert.informativeText = toolLines() + usagePage + notice;
    // The position in this list is the number the answer carries: 0 for "OK", 1 for the credits, 2
    // for the website. Reordering the buttons means changing the comparisons below too. The third
    // label shows just the host, while the link opened is the full website address.
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Credits & Disclaimer"), MainMenu::websiteHost()};
    // Control stays in this call until the alert is answered, so the result can be used directly
    // on the next line.
    const AlertAnswer answer = Prompter::shared().run(alert);
    // Button 0, like any other value not tested here, needs no action: the help simply closes.
    if (answer.button == 1)
        Credits::show();
    else if (answer.button == 2)
        LinkOpener::open(Credits::website());
}
