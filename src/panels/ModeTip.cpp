/*
 * Draws a one-line card and keeps it centred near its parent's bottom edge. Changes of text,
 * padding or parent size all lead to place, which computes the geometry afresh. setWanted holds
 * the wish apart from the actual visibility: an animated change runs an opacity effect and settles
 * the visibility when the fade ends, while a plain one applies it at once.
 */
#include "panels/ModeTip.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 8;
constexpr int fadeMilliseconds = 300;

} // namespace

ModeTip::ModeTip(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(uiFont(12));
    // An explicit hide keeps the tip down when the parent is shown; Qt would otherwise show this
    // child along with it.
    hide();
    if (parent)
        parent->installEventFilter(this);
}

void ModeTip::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    place();
    update();
}

void ModeTip::setBottomPadding(int padding)
{
    if (padding == m_bottom)
        return;
    m_bottom = padding;
    place();
}

void ModeTip::setWanted(bool wanted, bool animated)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    // A fade stopped short of its end emits no finished signal, so its handler does not run after
    // the wish has turned.
    if (m_fade) {
        m_fade->stop();
        delete m_fade;
    }
    if (!animated) {
        // An enabled effect at full opacity would leave the tip out of a widget grab.
        if (m_opacity)
            m_opacity->setEnabled(false);
        setVisible(wanted);
        if (wanted)
            place();
        return;
    }
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }
    m_opacity->setEnabled(true);
    auto *fade = new QPropertyAnimation(m_opacity, "opacity", this);
    fade->setDuration(fadeMilliseconds);
    // A fade turned round midway goes on from the opacity reached: hidden at 0.6, it runs from 0.6
    // to 0, still over the full 300 ms.
    fade->setStartValue(isVisible() ? m_opacity->opacity() : 0.0);
    fade->setEndValue(wanted ? 1.0 : 0.0);
    if (wanted) {
        place();
        show();
    }
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        // Hiding waits until here, so the card stays visible while it fades out.
        m_opacity->setEnabled(false);
        setVisible(m_wanted);
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize ModeTip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The extra pixel leaves paintEvent one more than the measured text once the paddings are off,
    // so a tip at its hinted width needs no ellipsis.
    return QSize(metrics.horizontalAdvance(m_text) + 2 * horizontalPadding + 1,
                 metrics.height() + 2 * verticalPadding);
}

void ModeTip::place()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    const QSize hint = sizeHint();
    const int width = std::min(hint.width(), host->width());
    // In a 600 by 400 host, a 200 by 32 hint with a padding of 24 lands at x 200, y 344. A
    // narrower host cuts the width, and paintEvent then elides the text.
    setGeometry((host->width() - width) / 2, host->height() - m_bottom - hint.height(), width, hint.height());
}

void ModeTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintCard(painter, QRectF(rect()), 14, palette());
    painter.setPen(primaryLabel(palette()));
    painter.setFont(font());
    const QRect text = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    painter.drawText(text, Qt::AlignCenter,
                     QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, text.width()));
}

bool ModeTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
