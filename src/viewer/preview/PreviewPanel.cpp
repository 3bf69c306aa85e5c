#include "viewer/preview/PreviewPanel.h"

#include "editor/shell/EditorShell.h"
#include "platform/Dispatch.h"
#include "platform/Rounding.h"
#include "platform/StartupMarks.h"
#include "platform/beep/SystemBeep.h"
#include "platform/windows/DesktopCompositing.h"
#include "platform/windows/WindowGeometry.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pointerGap = 14;
constexpr double edgeMargin = 8;
constexpr double longestSide = 480;
const QSizeF sizeWithoutPixels(320, 254);

// A rectangle's far edges as the placement rules mean them: origin plus extent.
double rightOf(const QRectF &r) { return r.x() + r.width(); }
double bottomOf(const QRectF &r) { return r.y() + r.height(); }

// Moves a frame of size w × h at (x, y) inside the visible area, 8 points off its edges; where
// the panel is larger than the area, its left and top edges win.
QPointF clampedOrigin(double x, double y, const QSizeF &size, const QRectF &visible)
{
    x = std::max(x, visible.x() + edgeMargin);
    x = std::min(x, rightOf(visible) - edgeMargin - size.width());
    y = std::min(y, bottomOf(visible) - edgeMargin - size.height());
    y = std::max(y, visible.y() + edgeMargin);
    return {x, y};
}

QRect integral(const QPointF &origin, const QSizeF &size)
{
    return Rounding::integralRect(QRectF(origin, size)).value_or(QRect(QPoint(0, 0), QSize(320, 254)));
}

const QScreen *screenAt(const QPointF &point)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRectF frame = screen->geometry();
        if (point.x() >= frame.x() && point.x() < rightOf(frame) && point.y() >= frame.y() && point.y() < bottomOf(frame))
            return screen;
    }
    return WindowGeometry::mainScreen();
}

} // namespace

PreviewPanel::PreviewPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Without a compositor the transparent corners of a rounded backdrop would show black: the
    // panel is then an opaque rectangle.
    if (DesktopCompositing::isActive())
        setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    // While it is open the panel keeps the program going as a window of its own does, also
    // when the program's only other window closes meanwhile (a start plan taken back for this
    // preview closes the Photos Library window). Once it has opened its file or is closed, the
    // program's own rule decides whether to go on.
    setAttribute(Qt::WA_QuitOnClose, true);
    // The panel itself takes the keys: none of its controls takes the focus.
    setFocusPolicy(Qt::StrongFocus);
    resize(320, 240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::setView(PreviewView *view)
{
    m_view = view;
    layout()->addWidget(view);
}

void PreviewPanel::show(const QList<QUrl> &urls, const QPointF &point)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        files.append(url);
        if (files.size() == firstFiles)
            break;
    }
    if (files.isEmpty())
        return;
    // Replaced, not closed by the user: the process goes on for the new panel.
    closeOpen(false);

    auto *panel = new PreviewPanel;
    // The model reads the first file's size now, so the panel is placed at its final size.
    auto *model = new PreviewModel(files, panel);
    panel->onKey = [](const Key &key) { handleKey(key); };
    panel->onLoseFocus = [] { close(); };
    panel->setView(new PreviewView(model, [] { openCurrent(); }, [] { close(); }, panel));
    s_currentModel = model;
    s_current = panel;
    const QPointer<PreviewPanel> weak(panel);
    model->onChange = [weak] {
        if (weak)
            fitToContent(weak);
    };
    placeAtPoint(panel, point);
    panel->QWidget::show();
    KOLVANE_STARTUP_MARK_ONCE("first preview panel shown");
    panel->raise();
    panel->activateWindow();
    panel->setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewPanel::close()
{
    closeOpen(true);
}

void PreviewPanel::closeOpen(bool tell)
{
    PreviewPanel *panel = s_current;
    if (!panel)
        return;
    s_current = nullptr;
    // No sound after the panel has gone.
    if (PreviewModel *model = s_currentModel)
        model->dropPlayer();
    s_currentModel = nullptr;
    // Closing deactivates the window, which would close it a second time.
    panel->onLoseFocus = nullptr;
    const bool opened = panel->m_opened;
    panel->setAttribute(Qt::WA_QuitOnClose, false);
    panel->QWidget::close();
    panel->deleteLater();
    if (tell && !opened && closedWithoutOpening)
        closedWithoutOpening();
}

void PreviewPanel::closeIfCurrent(PreviewPanel *panel)
{
    if (panel && panel == s_current)
        close();
}

void PreviewPanel::openCurrent()
{
    PreviewModel *model = s_currentModel;
    PreviewPanel *panel = s_current;
    if (!model || model->problem() || !model->currentURL() || !panel) {
        systemBeep();
        return;
    }
    const QUrl url = *model->currentURL();
    model->dropPlayer();
    panel->onLoseFocus = nullptr;
    panel->m_opened = true;
    panel->setAttribute(Qt::WA_QuitOnClose, false);
    panel->hide();
    EditorShell::call(&EditorShell::openURLs, QList<QUrl>{url});
    // A panel shown meanwhile for other files stays.
    const QPointer<PreviewPanel> weak(panel);
    Dispatch::afterOnMain(1000, [weak] { closeIfCurrent(weak); });
}

void PreviewPanel::handleKey(const Key &key)
{
    if (const Step *step = std::get_if<Step>(&key)) {
        if (PreviewModel *model = s_currentModel)
            model->step(step->by);
    } else if (std::holds_alternative<Open>(key)) {
        openCurrent();
    } else {
        close();
    }
}

QSizeF PreviewPanel::panelSize(const std::optional<QSizeF> &pixels)
{
    if (!pixels)
        return sizeWithoutPixels;
    const double w = pixels->width();
    const double h = pixels->height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return sizeWithoutPixels;
    const double s = std::min(longestSide / std::max(w, h), 1.0);
    const std::optional<std::int64_t> width = Rounding::roundAway(w * s);
    const std::optional<std::int64_t> height = Rounding::roundAway(h * s);
    if (!width || !height)
        return sizeWithoutPixels;
    return QSizeF(std::max<double>(double(*width) + 24, 260), std::max<double>(double(*height), 120) + 24 + 34);
}

QRect PreviewPanel::frameNearPoint(const QSizeF &size, const QPointF &point, const QRectF &visible)
{
    // Below and to the right of the pointer, flipped to the other side where an edge is near.
    double x = point.x() + pointerGap;
    double y = point.y() + pointerGap;
    if (x + size.width() > rightOf(visible) - edgeMargin)
        x = point.x() - pointerGap - size.width();
    if (y + size.height() > bottomOf(visible) - edgeMargin)
        y = point.y() - pointerGap - size.height();
    return integral(clampedOrigin(x, y, size, visible), size);
}

void PreviewPanel::placeAtPoint(PreviewPanel *panel, const QPointF &point)
{
    if (!panel)
        return;
    const QRectF visible = WindowGeometry::visibleFrame(screenAt(point));
    const PreviewModel *model = s_currentModel;
    const QSizeF size = panelSize(model ? model->pixels() : std::nullopt);
    const QRect frame = frameNearPoint(size, point, visible);
    panel->m_placedAt = frame.topLeft();
    panel->setGeometry(frame);
}

void PreviewPanel::fitToContent(PreviewPanel *panel)
{
    if (!panel)
        return;
    const PreviewModel *model = s_currentModel;
    const QSizeF size = panelSize(model ? model->pixels() : std::nullopt);
    const QScreen *screen = panel->screen() ? panel->screen() : WindowGeometry::mainScreen();
    const QRectF visible = WindowGeometry::visibleFrame(screen);
    // The top-left corner stays; nothing flips here. Until the user moves the panel the corner
    // is the one it was placed at: while a window manager takes the new window in, the
    // window's position reads (0, 0) for a moment.
    const QPoint corner = panel->m_placedAt.value_or(panel->geometry().topLeft());
    const QRect frame = integral(clampedOrigin(corner.x(), corner.y(), size, visible), size);
    if (panel->m_placedAt)
        panel->m_placedAt = frame.topLeft();
    if (frame != panel->geometry())
        panel->setGeometry(frame);
}

std::optional<PreviewPanel::Key> PreviewPanel::keyFor(int key, Qt::KeyboardModifiers modifiers)
{
    // With Ctrl, Alt or Meta held the key is someone else's; Shift and the keypad do not count.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Open{};
    case Qt::Key_Space:
    case Qt::Key_Escape:
        return Close{};
    case Qt::Key_Left:
    case Qt::Key_Up:
        return Step{-1};
    case Qt::Key_Right:
    case Qt::Key_Down:
        return Step{1};
    default:
        return std::nullopt;
    }
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    // Held arrows step on every repeat.
    const std::optional<Key> key = keyFor(event->key(), event->modifiers());
    if (key && onKey) {
        event->accept();
        onKey(*key);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::mousePressEvent(QMouseEvent *event)
{
    // Dragging the background moves the panel; the move starts once the pointer has left the
    // press by the drag distance, so that a click or double click stays one.
    if (event->button() == Qt::LeftButton) {
        m_pressedAt = event->globalPosition();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PreviewPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedAt && (event->buttons() & Qt::LeftButton) && windowHandle()
        && (event->globalPosition() - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressedAt.reset();
        event->accept();
        // From here on the window's own position is where the user put it.
        m_placedAt.reset();
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PreviewPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

bool PreviewPanel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        // Looked at on the next turn: a deactivation undone at once keeps the panel.
        const QPointer<PreviewPanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->isActiveWindow() && self->onLoseFocus)
                self->onLoseFocus();
        });
    }
    return QWidget::event(event);
}
