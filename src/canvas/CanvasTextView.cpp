/*
 * Keeps the document laid out in canvas units and applies zoom and offset only when painting,
 * sizing the widget or reading the mouse, so a zoom change needs no new layout. Changes of text,
 * font or wrap width go through applyLayout and then grow, and typing reaches grow through
 * contentsChanged. Mouse events are converted back to canvas units before QTextEdit handles them.
 * The caret is drawn by hand and blinks on a timer that runs only with focus.
 */
#include "canvas/CanvasTextView.h"

#include "objects/TextEngine.h"
#include "panels/palette/Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Caps the widget's sides in grow and also the wrap width, which is in canvas units.
constexpr double largestSide = 100000;
constexpr double narrowest = 20;

// Shared by event and keyPressEvent so that both agree on the key. Other modifiers may be held
// too: Ctrl+Shift+Return also finishes.
bool finishesText(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
           && (event.modifiers() & Qt::ControlModifier);
}

// The scroll area never scrolls: the widget is as large as its text, and the text is drawn
// from the widget's corner (a scrolled offset would also move where presses land).
void pinToZero(QScrollBar *bar)
{
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int lo, int hi) {
        // Setting the range emits rangeChanged again, this time with 0 and 0, and the test ends
        // the recursion there.
        if (lo != 0 || hi != 0)
            bar->setRange(0, 0);
    });
}

} // namespace

CanvasTextView::CanvasTextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinToZero(horizontalScrollBar());
    pinToZero(verticalScrollBar());
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette p = palette();
    // QTextEdit fills its viewport with Base, which would hide the picture under the text.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::NoWrap);
    setCursorWidth(0);  // the caret is drawn at the zoom's scale below
    // A margin would push the first letter away from m_offset, where the text has to begin.
    document()->setDocumentMargin(0);
    document()->setUseDesignMetrics(true);
    applyLayout();

    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one on and one off phase, so 1000 ms gives ticks of 500 ms. A flash
    // time of 0 means no blinking; restartCaret then leaves the timer stopped.
    m_caretTimer.setInterval(std::max(flash / 2, 1));
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, &CanvasTextView::restartCaret);
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(document(), &QTextDocument::contentsChanged, this, &CanvasTextView::grow);
}

QString CanvasTextView::text() const
{
    // The raw text keeps non-breaking spaces, which toPlainText would turn into plain ones, but it
    // marks breaks with Unicode separators.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return raw;
}

void CanvasTextView::setText(const QString &text)
{
    // This also clears the undo history, so undo cannot bring back the previous text.
    setPlainText(text);
    applyLayout();
    grow();
}

void CanvasTextView::setZoom(double zoom, QPointF offset)
{
    // textPoint divides by the zoom, so zero, negative and non-finite values become 1.
    m_zoom = std::isfinite(zoom) && zoom > 0 ? zoom : 1;
    m_offset = offset;
    grow();
    viewport()->update();
}

void CanvasTextView::setTextFont(const QFont &canvasFont, const QFont &shownFont)
{
    // Stored before setFont, whose change event runs applyLayout, which reads m_textFont.
    m_textFont = canvasFont;
    setFont(shownFont);  // its change event lays the text out in the canvas font again
    document()->setDefaultFont(m_textFont);
    applyLayout();
    grow();
}

void CanvasTextView::setTextColor(const QColor &color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
    viewport()->update();
}

void CanvasTextView::setWrapWidth(std::optional<double> width)
{
    // An infinite or NaN width counts as none; 0 or less becomes 1.
    m_wrapWidth = width && std::isfinite(*width) ? std::optional(std::clamp(*width, 1.0, largestSide)) : std::nullopt;
    if (m_wrapWidth) {
        // Laid out at exactly this width below; the mode only keeps a resize from relaying out.
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        // The mode takes whole numbers only: 120.4 is passed as 121, and applyLayout then sets the
        // exact 120.4. It has to run last, since changing the mode lays the text out again.
        setLineWrapColumnOrWidth(int(std::ceil(*m_wrapWidth)));
    } else {
        setLineWrapMode(QTextEdit::NoWrap);
    }
    applyLayout();
    grow();
}

void CanvasTextView::applyLayout()
{
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // The text engine's own device (read only for its metrics): sizes are canvas units.
    auto *device = const_cast<QPaintDevice *>(TextEngine::layoutDevice());
    // This and the font test below spare a needless relayout when nothing changed.
    if (layout->paintDevice() != device)
        layout->setPaintDevice(device);
    if (doc->defaultFont() != m_textFont)
        doc->setDefaultFont(m_textFont);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(m_wrapWidth ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(m_wrapWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    doc->setDefaultTextOption(option);
    // -1 means no width limit, so the document becomes as wide as its longest line.
    doc->setTextWidth(m_wrapWidth.value_or(-1));
}

void CanvasTextView::grow()
{
    const QSizeF laid = document()->size();
    const QFontMetricsF metrics(font());
    const double line = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // Room for the caret after the last letter.
    const double width = m_wrapWidth ? *m_wrapWidth * m_zoom : laid.width() * m_zoom + 2;
    // With text laid out 50 × 12 at zoom 2 and offset (0.5, 0.25), an unwrapped widget needs 102.5
    // × 24.25 and becomes 103 × 25, if one line is no taller than that.
    const double height = laid.height() * m_zoom;
    const auto side = [](double value, double least) {
        return int(std::ceil(std::clamp(std::isfinite(value) ? value : least, least, largestSide)));
    };
    // std::clamp needs its lower bound no greater than the upper, hence the min for a huge font's
    // line.
    resize(side(width + m_offset.x(), narrowest), side(height + m_offset.y(), std::min(line, largestSide)));
}

QPointF CanvasTextView::textPoint(QPointF widgetPoint) const
{
    // Undoes paintEvent's translate and scale: at offset 0.5 and zoom 2, widget x 20.5 is text x
    // 10.
    return (widgetPoint - m_offset) / m_zoom;
}

bool CanvasTextView::event(QEvent *event)
{
    // The editor's own keys go before any window shortcut on the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || finishesText(*key)) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which
            // keyPressEvent then handles.
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void CanvasTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // The key is consumed even without a callback, and neither the event nor the widget is
        // touched after the callback returns.
        event->accept();
        if (onCancel)
            onCancel();
        return;
    }
    if (finishesText(*event)) {
        event->accept();
        if (onCommit)
            onCommit();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CanvasTextView::changeEvent(QEvent *event)
{
    // The base class goes first because it gives the document the widget's font, which applyLayout
    // then replaces with m_textFont.
    QTextEdit::changeEvent(event);
    // The widget's font is the text's size on screen; the text itself is laid out in canvas units.
    if (event->type() == QEvent::FontChange)
        applyLayout();
}

// Replaces QTextEdit's painting entirely: text and selection under the zoom transform, then caret
// and border in widget points.
void CanvasTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();

    painter.save();
    painter.translate(m_offset);
    painter.scale(m_zoom, m_zoom);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_color);
    // Keeps the layout from drawing a caret of its own, which would scale with the zoom.
    context.cursorPosition = -1;
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    layout->draw(&painter, context);
    painter.restore();

    // The caret: one point wide whatever the zoom.
    if (hasFocus() && m_caretOn && !cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        const QTextLayout *lines = block.layout();
        const int at = cursor.position() - block.position();
        const QTextLine line = lines ? lines->lineForTextPosition(at) : QTextLine();
        if (line.isValid()) {
            const QPointF top = lines->position() + QPointF(line.cursorToX(at), line.y());
            // The caret's place goes from text units to widget points, the reverse of textPoint.
            // Rounding x down keeps the bar sharp: 21.1 becomes 21.
            const QPointF a = m_offset + top * m_zoom;
            painter.fillRect(QRectF(std::floor(a.x()), a.y(), 1, line.height() * m_zoom), m_color);
        }
    }

    QColor border = Palette::accent.resolve(palette());
    border.setAlphaF(0.8f);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-point pen draws the right and bottom edges just past the rect, so without the -1 they
    // would be clipped.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(0, 0, -1, -1));
}

void CanvasTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    restartCaret();
}

void CanvasTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // m_caretOn may stay true; paintEvent hides the caret by its focus test.
    m_caretTimer.stop();
    viewport()->update();
}

void CanvasTextView::restartCaret()
{
    // The caret shows at once after each move, and starting a running timer begins its interval
    // anew, so it stays visible while typing.
    m_caretOn = true;
    if (hasFocus() && QGuiApplication::styleHints()->cursorFlashTime() > 0)
        m_caretTimer.start();
    viewport()->update();
}

std::unique_ptr<QMouseEvent> CanvasTextView::textEvent(const QMouseEvent &event) const
{
    // Only the local position changes; scene and global positions stay those of the real pointer.
    return std::make_unique<QMouseEvent>(event.type(), textPoint(event.position()), event.scenePosition(),
                                         event.globalPosition(), event.button(), event.buttons(), event.modifiers(),
                                         event.pointingDevice());
}

// Presses place the caret in the text's own units.
void CanvasTextView::mousePressEvent(QMouseEvent *event)
{
    const auto moved = textEvent(*event);
    QTextEdit::mousePressEvent(moved.get());
    // QTextEdit accepts or ignores the copy, so the answer is carried back for Qt to decide
    // whether the parent gets the event.
    event->setAccepted(moved->isAccepted());
}

void CanvasTextView::mouseMoveEvent(QMouseEvent *event)
{
    // A selection drag needs the same conversion as its press, or its two ends would be in
    // different units.
    const auto moved = textEvent(*event);
    QTextEdit::mouseMoveEvent(moved.get());
    event->setAccepted(moved->isAccepted());
}

void CanvasTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const auto moved = textEvent(*event);
    QTextEdit::mouseReleaseEvent(moved.get());
    event->setAccepted(moved->isAccepted());
}

void CanvasTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The word under the pointer is looked up in the layout, so this position is converted too.
    const auto moved = textEvent(*event);
    QTextEdit::mouseDoubleClickEvent(moved.get());
    event->setAccepted(moved->isAccepted());
}
