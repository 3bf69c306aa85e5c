/*
 * Takes a note through showing, holding and fading. A changed note calls showNote(), which ends a
 * running fade, starts a numbered timer and places the pill; when the timer fires, hideIfLatest()
 * starts the fade if its number is still the newest. Changes of the parent's size, the font or the
 * clearance go to place(), which works out the geometry again. m_shown turns false when the fade
 * starts, so a fading pill is still visible but no longer counts as shown.
 */
#include "panels/ViewerPill.h"

#include "editor/status/Animation.h"
#include "editor/status/EditorStatus.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int holdMilliseconds = 2500;
constexpr double fadeSeconds = 0.3;
constexpr double cornerRadius = 14;
constexpr int paddingX = 14;
constexpr int paddingY = 8;
constexpr int outerX = 20;
constexpr int outerBottom = 24;

} // namespace

ViewerPill::ViewerPill(EditorStatus &status, QWidget *parent) : QWidget(parent), m_status(status)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(monospacedDigitFont(12, QFont::Medium));
    // The effect renders the pill offscreen; it is on only while the pill fades.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    // Lets eventFilter() see the parent's resizes, which the pill has to follow.
    if (parent)
        parent->installEventFilter(this);
    connect(&status, &EditorStatus::noteChanged, this, &ViewerPill::showNote);
    hide();
    // Picks up a note that was set before the pill existed.
    showNote();
}

bool ViewerPill::isFading() const
{
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

double ViewerPill::opacity() const
{
    return m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
}

void ViewerPill::showNote()
{
    // Stopping part way emits no finished signal, so the hiding at the fade's end does not run.
    // The opacity stays where it was and is reset next.
    if (m_fade)
        m_fade->stop();
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false);
    const std::optional<QString> note = m_status.note();
    if (!note) {
        m_shown = false;
        hide();
        return;
    }
    m_text = *note;
    m_shown = true;
    // Timers are not cancelled, only outnumbered. With notes at 0 s and 1 s, the timer at 2.5 s
    // carries round 1 while m_round is 2 and does nothing; the one at 3.5 s starts the fade.
    const int round = ++m_round;
    QTimer::singleShot(holdMilliseconds, Qt::PreciseTimer, this, [this, round] { hideIfLatest(round); });
    place();
    show();
    raise();
    update();
}

void ViewerPill::hideIfLatest(int round)
{
    if (round != m_round || !m_shown)
        return;
    m_shown = false;
    auto *fade = new QPropertyAnimation(m_opacity, "opacity", this);
    const Animation easeIn = Animation::easeIn(fadeSeconds);
    fade->setDuration(easeIn.milliseconds());
    fade->setEasingCurve(easeIn.easing);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    m_opacity->setEnabled(true);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (m_shown)
            return;
        hide();
        m_opacity->setEnabled(false);
        m_opacity->setOpacity(1);
    });
    m_fade = fade;
    // The animation deletes itself when it stops, and the QPointer m_fade then turns null.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

int ViewerPill::maximumPillWidth() const
{
    // A parent 300 wide allows 300 - 40 = 260, which leaves 260 - 28 = 232 for the text.
    return parentWidget() ? std::max(0, parentWidget()->width() - 2 * outerX) : QWIDGETSIZE_MAX;
}

QString ViewerPill::shownText() const
{
    const QFontMetrics metrics(font());
    return metrics.elidedText(m_text, Qt::ElideMiddle, std::max(0, maximumPillWidth() - 2 * paddingX));
}

QSize ViewerPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(shownText()) + 2 * paddingX;
    return QSize(std::min(width, maximumPillWidth()), metrics.height() + 2 * paddingY);
}

void ViewerPill::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const QSize size = sizeHint();
    // In an 800 by 600 parent, a 200 by 32 pill sits at x 300 and y 600 - 24 - 32 = 544. A
    // clearance of 50 moves it up to 518; one below 24 has no effect.
    setGeometry((host->width() - size.width()) / 2, host->height() - std::max(outerBottom, m_clearance) - size.height(),
                size.width(), size.height());
}

void ViewerPill::setBottomClearance(int pixels)
{
    if (pixels == m_clearance)
        return;
    m_clearance = pixels;
    place();
}

bool ViewerPill::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ViewerPill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        place();
    QWidget::changeEvent(event);
}

void ViewerPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), cornerRadius, palette());
    painter.setPen(primaryLabel(palette()));
    painter.setFont(font());
    painter.drawText(rect().adjusted(paddingX, 0, -paddingX, 0), Qt::AlignCenter, shownText());
}
