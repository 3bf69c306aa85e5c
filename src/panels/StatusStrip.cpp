/*
 * Builds the bar's pieces once and afterwards only updates them. The change signals of the status,
 * the settings and the model all lead to refresh(), which reads the current values again and
 * passes them to the pieces. Clicks go the other way: they call an optional callback in m_actions
 * or a setter on the status or the settings, and the titles follow when refresh() next runs. The
 * static text functions turn numbers into titles; a selection or pointer text that comes back
 * empty hides its piece. The row keeps its order after construction, except for the side toggle,
 * which moves between the two ends.
 */
#include "panels/StatusStrip.h"

#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/SecondaryLabel.h"
#include "panels/SymbolLabel.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/PinButton.h"
#include "platform/Rounding.h"

#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int coinSize = 24;

const QString fitHelp = QStringLiteral("Fit: follows the window and panels (Ctrl+9)");
const QString viewerHelp =
    QStringLiteral("Viewer mode: arrow keys and the wheel go through the folder. Any change starts edit mode.");
const QString editHelp =
    QStringLiteral("Edit mode: the wheel zooms. Click to go back to viewer mode (save your changes first).");
const QString exportHelp = QStringLiteral("Export / Convert (Ctrl+Alt+S)");
// Begins with a space, as sideHelp does, because refresh() puts "Hide" or "Show" in front of it.
const QString toolbarHelp = QStringLiteral(" the tool bar (Ctrl+Alt+T). While hidden, touch the top window edge.");
const QString fullViewHelp = QStringLiteral("Full View: only the canvas (Tab)");
const QString sideHelp = QStringLiteral(
    " layers and colors (Ctrl+Alt+0). Right-click to choose the side. While hidden, touch the left or right window edge.");
const QString sizeHelp =
    QStringLiteral("Resize the image or the canvas. You can also drag the handles around the canvas.");

QToolButton *menuButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // The buttons made here have no click action of their own: a press opens the menu at once.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click must not take the keyboard focus away from the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    // Borderless: the title alone, without the drop-down arrow drawn over its end.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    return button;
}

// Visibility and texts change only when they differ, so an announcement of an equal value
// (the pointer moving inside one pixel) costs no layout.
void showIf(QWidget *widget, bool shown)
{
    // Asks whether the widget would show if its parent did. isVisible() is false for everything
    // until the window is up, so the first refresh() would skip hiding a piece, and that piece
    // would then appear with the window.
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

void setTextIf(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void setTextIf(QToolButton *button, const QString &text)
{
    if (button->text() != text)
        button->setText(text);
}

void setEnabledIf(QWidget *widget, bool enabled)
{
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
}

} // namespace

// Pieces are created first, then put into the row, and only then connected and refreshed, because
// refresh() and recolour() use the pointers set here. m_side is made first but enters the row
// last, through placeSideToggle().
StatusStrip::StatusStrip(ToolSettings &settings, CanvasModel &model, EditorStatus &status, EditorActions actions,
                         QWidget *parent)
    : QWidget(parent), m_settings(settings), m_model(model), m_status(status), m_actions(std::move(actions))
{
    setFixedHeight(stripHeight);
    setFont(monospacedDigitFont(11));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 8, 0);
    m_row->setSpacing(14);

    m_side = new CoinButton(QStringLiteral("sidebar.left"), coinSize, QString(), this);
    // Without this policy the button would not emit customContextMenuRequested. The signal's point
    // is in the button's own coordinates, so it is mapped to the screen for the menu.
    m_side->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_side, &CoinButton::clicked, this, [this] { m_status.toggleSidePanel(); });
    connect(m_side, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { openSideMenu(m_side->mapToGlobal(at)); });

    // 2. The place in the folder.
    m_placeGroup = new QWidget(this);
    auto *place = new QHBoxLayout(m_placeGroup);
    place->setContentsMargins(0, 0, 0, 0);
    place->setSpacing(2);
    m_previous = new CoinButton(QStringLiteral("chevron.left"), 20, QStringLiteral("Previous picture"), m_placeGroup);
    m_placeText = new SecondaryLabel(QString(), m_placeGroup);
    m_next = new CoinButton(QStringLiteral("chevron.right"), 20, QStringLiteral("Next picture"), m_placeGroup);
    place->addWidget(m_previous);
    place->addWidget(m_placeText);
    place->addWidget(m_next);
    connect(m_previous, &CoinButton::clicked, this, [this] {
        // An action may be unset; the click then does nothing. The step is -1 for the previous
        // picture and 1 for the next.
        if (m_actions.browse)
            m_actions.browse(-1);
    });
    connect(m_next, &CoinButton::clicked, this, [this] {
        if (m_actions.browse)
            m_actions.browse(1);
    });

    // 3. The canvas size.
    m_sizeButton = menuButton(this);
    m_sizeButton->setToolTip(sizeHelp);
    // setMenu() does not take ownership, so the button is made the menu's parent and deletes it.
    auto *sizeMenu = new QMenu(m_sizeButton);
    connect(sizeMenu->addAction(QStringLiteral("Resize Image…")), &QAction::triggered, this, [this] {
        if (m_actions.resizeImage)
            m_actions.resizeImage();
    });
    connect(sizeMenu->addAction(QStringLiteral("Resize Canvas…")), &QAction::triggered, this, [this] {
        if (m_actions.resizeCanvas)
            m_actions.resizeCanvas();
    });
    m_sizeButton->setMenu(sizeMenu);

    // 4.–6. Frame, selection, pointer; while the picture is still opening, only that.
    m_opening = new SecondaryLabel(stillOpeningText(), this);
    m_opening->setObjectName(QStringLiteral("stillOpening"));
    m_frameText = new SecondaryLabel(QString(), this);
    m_selection = new SymbolLabel(QStringLiteral("rectangle.dashed"), this);
    m_pointer = new SymbolLabel(QStringLiteral("scope"), this);

    // 8. The zoom.
    m_zoomButton = menuButton(this);
    // A fixed width keeps the neighbours still while the title changes between, say, "25%" and
    // "1600%".
    m_zoomButton->setFixedWidth(66);
    m_zoomMenu = new QMenu(m_zoomButton);
    for (double level : zoomLevels()) {
        // 0.25 * 100 rounds to 25 and gives "25%"; the second percent sign has no digit after it,
        // so arg() leaves it alone. The level is captured by value because the loop variable is
        // gone when the action fires.
        connect(m_zoomMenu->addAction(QStringLiteral("%1%").arg(std::lround(level * 100))), &QAction::triggered, this,
                [this, level] {
                    if (m_actions.setZoom)
                        m_actions.setZoom(level);
                });
    }
    m_zoomMenu->addSeparator();
    m_fitNow = m_zoomMenu->addAction(QStringLiteral("Fit Now"));
    connect(m_fitNow, &QAction::triggered, this, [this] {
        if (m_actions.setFitsWindow)
            m_actions.setFitsWindow(true);
    });
    m_zoomToFit = m_zoomMenu->addAction(QStringLiteral("Zoom to Fit"));
    m_zoomToFit->setCheckable(true);
    // Listens to triggered, not toggled: setChecked() in refresh() emits only toggled, so bringing
    // the check mark up to date does not write the setting again. The setting is stored before
    // fitAgain runs, so a fit that reads it finds the new value.
    connect(m_zoomToFit, &QAction::triggered, this, [this](bool on) {
        m_settings.setZoomToFit(on);  // written to the defaults at once
        if (m_actions.fitAgain)
            m_actions.fitAgain();
    });
    m_shrinkToFit = m_zoomMenu->addAction(QStringLiteral("Shrink to Fit"));
    m_shrinkToFit->setCheckable(true);
    connect(m_shrinkToFit, &QAction::triggered, this, [this](bool on) {
        m_settings.setShrinkToFit(on);
        if (m_actions.fitAgain)
            m_actions.fitAgain();
    });
    m_zoomButton->setMenu(m_zoomMenu);

    // 9.–14. The round buttons.
    m_fit = new CoinButton(QStringLiteral("arrow.up.left.and.down.right.magnifyingglass"), coinSize, fitHelp, this);
    connect(m_fit, &CoinButton::clicked, this, [this] {
        // The state is read at the click, not at construction, so the button asks for the opposite
        // of what holds now. The viewer button works the same way.
        if (m_actions.setFitsWindow)
            m_actions.setFitsWindow(!m_status.fitsWindow());
    });
    m_viewer = new CoinButton(QStringLiteral("eye"), coinSize, editHelp, this);
    connect(m_viewer, &CoinButton::clicked, this, [this] {
        if (m_actions.setViewing)
            m_actions.setViewing(!m_status.viewing());
    });
    m_export = new CoinButton(QStringLiteral("square.and.arrow.up"), coinSize, exportHelp, this);
    connect(m_export, &CoinButton::clicked, this, [this] {
        if (m_actions.exportImage)
            m_actions.exportImage();
    });
    m_toolbar = new CoinButton(QStringLiteral("menubar.rectangle"), coinSize, QString(), this);
    connect(m_toolbar, &CoinButton::clicked, this, [this] {
        if (m_status.panelsHidden()) {
            // Only the peek: the docked state and its stored key stay as they are.
            m_status.toolPeek = !m_status.toolPeek;
            // toolPeek is assigned directly, so the announcement has to be made here, after the
            // new value is in place.
            m_status.announce();
        } else {
            m_status.setToolbarOpen(!m_status.toolbarOpen());
        }
    });
    m_pin = new PinButton(m_settings, m_status, coinSize, this);
    m_fullView = new CoinButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), coinSize, fullViewHelp, this);
    connect(m_fullView, &CoinButton::clicked, this, [this] { m_status.setFocused(true); });

    // The element type is spelled out because the pieces have different classes and the list could
    // not deduce a common one. This order is the order on screen.
    for (QWidget *piece : std::initializer_list<QWidget *>{m_placeGroup, m_sizeButton, m_opening, m_frameText, m_selection, m_pointer})
        m_row->addWidget(piece);
    // Takes up the free width, which pushes the pieces added after it to the right end.
    m_row->addStretch(1);
    for (QWidget *piece : std::initializer_list<QWidget *>{m_zoomButton, m_fit, m_viewer, m_export, m_toolbar, m_pin,
                                                           m_fullView})
        m_row->addWidget(piece);
    m_sideOnRight = !m_settings.panelOnRight();  // so the first placing puts it in
    placeSideToggle();

    // Each signal runs the same full refresh(), so it doesn't matter which one arrives first or
    // whether several arrive for one change.
    connect(&m_status, &EditorStatus::changed, this, &StatusStrip::refresh);
    connect(&m_settings, &ToolSettings::changed, this, &StatusStrip::refresh);
    // The model has no size signal: every size change ends in a revision bump.
    connect(&m_model, &CanvasModel::layersRevisionChanged, this, &StatusStrip::refresh);
    connect(&m_model, &CanvasModel::activeFrameChanged, this, &StatusStrip::refresh);
    recolour();
    refresh();
}

const QList<double> &StatusStrip::zoomLevels()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<double> levels{0.25, 0.5, 1, 2, 4, 8, 16};
    return levels;
}

// A zoom of 0.333 becomes 33.3 and reads "33%". A dash stands in when there is no whole number,
// because refresh() sets this title without ever hiding the button.
QString StatusStrip::zoomTitle(double zoom)
{
    if (const std::optional<std::int64_t> percent = Rounding::roundAway(zoom * 100, INT64_MIN, INT64_MAX))
        return QString::number(*percent) + QStringLiteral("%");
    return QStringLiteral("—");
}

std::optional<QString> StatusStrip::selectionText(QSizeF size)
{
    const std::optional<std::int64_t> width = Rounding::roundAway(size.width(), INT64_MIN, INT64_MAX);
    const std::optional<std::int64_t> height = Rounding::roundAway(size.height(), INT64_MIN, INT64_MAX);
    // One side without a whole number drops the whole text, so half a size is never shown.
    if (!width || !height)
        return std::nullopt;
    return QStringLiteral("%1 × %2").arg(*width).arg(*height);
}

QString StatusStrip::stillOpeningText()
{
    return QStringLiteral("Still opening\u2026");
}

std::optional<QString> StatusStrip::pointerText(QPointF point)
{
    // Truncated toward zero into whole numbers first, so -0.7 reads 0, not -0.
    const auto whole = [](double v) -> std::optional<std::int64_t> {
        // Converting a double outside the 64-bit range is undefined in C++. The limit of 9.0e18
        // lies just under 2^63, about 9.22e18, and the finite test also rejects NaN.
        if (!std::isfinite(v) || std::abs(v) >= 9.0e18)
            return std::nullopt;
        return std::int64_t(std::trunc(v));
    };
    // A point of (10.9, -0.7) gives 10 and 0, so the text is "10, 0".
    const std::optional<std::int64_t> x = whole(point.x());
    const std::optional<std::int64_t> y = whole(point.y());
    if (!x || !y)
        return std::nullopt;
    return QStringLiteral("%1, %2").arg(*x).arg(*y);
}

// Follows the layout's order, not the order of creation, so the side toggle comes first or last
// depending on the panel's side.
QList<QWidget *> StatusStrip::shownPieces() const
{
    QList<QWidget *> pieces;
    for (int index = 0; index < m_row->count(); ++index) {
        // The stretch is an item without a widget and gives null here.
        QWidget *widget = m_row->itemAt(index)->widget();
        if (widget && widget->isVisibleTo(this))
            pieces.append(widget);
    }
    return pieces;
}

// Moves the toggle only when the side differs from the one last placed. With the panel on the
// left, the constructor sets m_sideOnRight to true; here right is false, so the flag becomes false
// and the button goes in at index 0.
void StatusStrip::placeSideToggle()
{
    const bool right = m_settings.panelOnRight();
    if (right == m_sideOnRight)
        return;
    m_sideOnRight = right;
    // This takes the button out of the layout only; it stays a child of the strip and can be added
    // again.
    m_row->removeWidget(m_side);
    if (right)
        m_row->addWidget(m_side);
    else
        m_row->insertWidget(0, m_side);
}

void StatusStrip::openSideMenu(QPoint globalPoint)
{
    // At most one such menu stays open. m_sideMenu is a QPointer, so it turns null by itself once
    // a closed menu is deleted.
    if (m_sideMenu)
        m_sideMenu->close();
    auto *menu = new QMenu(this);
    // Each opening builds a new menu with the current side checked, so the old one is deleted when
    // it closes and does not pile up under the strip.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(QStringLiteral("Layers & Colors"));
    auto *sides = new QActionGroup(menu);
    sides->setExclusive(true);
    for (const bool right : {false, true}) {
        QAction *choice = menu->addAction(right ? QStringLiteral("Right Side") : QStringLiteral("Left Side"));
        choice->setCheckable(true);
        choice->setChecked(m_settings.panelOnRight() == right);
        sides->addAction(choice);
        // The button is not moved here: that happens when refresh() next calls placeSideToggle().
        connect(choice, &QAction::triggered, this, [this, right] { m_settings.setPanelOnRight(right); });
    }
    m_sideMenu = menu;
    // popup() returns at once, so m_sideMenu is set before it and sideMenu() can give the menu
    // while it is open.
    menu->popup(globalPoint);
}

// Sets every changeable piece from current values without asking what changed. It runs on every
// announcement, pointer moves included, so work added here should first compare, as the helpers
// above do.
void StatusStrip::refresh()
{
    const bool hidden = m_status.panelsHidden();

    // Must come before the symbol is chosen, since it brings m_sideOnRight up to date.
    placeSideToggle();
    m_side->setSymbol(m_sideOnRight ? QStringLiteral("sidebar.right") : QStringLiteral("sidebar.left"));
    // With the panels hidden the text says "Show" even if the side panel counts as open, because
    // it is not on screen then.
    m_side->setHelp((m_status.sideOpen() && !hidden ? QStringLiteral("Hide") : QStringLiteral("Show")) + sideHelp);

    // Outside viewer mode the place is dropped even if the status has one, which hides the whole
    // group.
    const std::optional<EditorStatus::Place> place = m_status.viewing() ? m_status.place() : std::nullopt;
    showIf(m_placeGroup, place.has_value());
    if (place) {
        setTextIf(m_placeText, QStringLiteral("%1 of %2").arg(place->index).arg(place->count));
        // The index counts from 1. In a folder of 5, index 1 turns off the previous button and
        // index 5 the next one; "1 of 1" turns off both.
        setEnabledIf(m_previous, place->index >= 2);
        setEnabledIf(m_next, place->index < place->count);
    }

    // The stand-in of a picture still opening is not resized, exported or browsed away from.
    const bool opening = m_model.layerPending();
    showIf(m_opening, opening);
    setTextIf(m_sizeButton, QStringLiteral("%1 × %2 px").arg(m_model.width).arg(m_model.height));
    // Resizing is also locked while an adjustment is under way; export and the mode switch are
    // not.
    setEnabledIf(m_sizeButton, !m_status.adjusting() && !opening);
    setEnabledIf(m_export, !opening);
    setEnabledIf(m_viewer, !opening);

    const int frames = int(m_model.frames.size());
    showIf(m_frameText, frames >= 2);
    if (frames >= 2) {
        // While an animation plays, its running frame is shown, otherwise the active one. Both
        // count from 0, so frame 0 of 12 reads "Frame 1 of 12".
        const int shown = m_status.playingFrame().value_or(m_model.activeFrame()) + 1;
        setTextIf(m_frameText, QStringLiteral("Frame %1 of %2").arg(shown).arg(frames));
    }

    // The piece is hidden in two cases: there is no selection, or its size gives no text.
    const std::optional<QString> selection =
        m_status.selectionSize() ? selectionText(*m_status.selectionSize()) : std::nullopt;
    showIf(m_selection, selection.has_value());
    // SymbolLabel::setText() compares the text itself, so no helper is needed here or for the
    // pointer.
    if (selection)
        m_selection->setText(*selection);
    const std::optional<QString> pointer = m_status.cursor() ? pointerText(*m_status.cursor()) : std::nullopt;
    showIf(m_pointer, pointer.has_value());
    if (pointer)
        m_pointer->setText(*pointer);

    setTextIf(m_zoomButton, zoomTitle(m_status.zoom()));
    if (m_zoomToFit->isChecked() != m_settings.zoomToFit())
        m_zoomToFit->setChecked(m_settings.zoomToFit());
    if (m_shrinkToFit->isChecked() != m_settings.shrinkToFit())
        m_shrinkToFit->setChecked(m_settings.shrinkToFit());

    m_fit->setSelected(m_status.fitsWindow());
    m_viewer->setSelected(m_status.viewing());
    m_viewer->setHelp(m_status.viewing() ? viewerHelp : editHelp);
    m_toolbar->setHelp((m_status.toolbarOpen() && !hidden ? QStringLiteral("Hide") : QStringLiteral("Show")) +
                       toolbarHelp);
}

void StatusStrip::recolour()
{
    // The menus' titles in the secondary colour of the surroundings, like the labels.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QGuiApplication::palette();
    // Ignores palette changes that reach the strip while the buttons are being coloured, so
    // recolour() can't start itself again.
    m_recolouring = true;
    for (QToolButton *button : {m_sizeButton, m_zoomButton}) {
        // Starting from the button's own palette changes the title colour alone and leaves the
        // other roles as they were.
        QPalette colours = button->palette();
        colours.setColor(QPalette::ButtonText, secondaryLabel(base));
        button->setPalette(colours);
    }
    m_recolouring = false;
}

// A new parent counts as well as a new palette, because recolour() takes its base colours from the
// parent.
void StatusStrip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_recolouring)
        recolour();
}
