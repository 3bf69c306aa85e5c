/*
 * Puts the current kind's title and a Cancel button along the bottom edge of the host. Both status
 * signals lead to follow, which brings the title, position and visibility in line with the status,
 * and an event filter places the strip again when the host is resized. Cancel only calls the
 * closure; the strip itself reacts when the status changes.
 */
#include "panels/AdjustStrip.h"

#include "editor/status/EditorStatus.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

AdjustStrip::AdjustStrip(EditorStatus &status, EditorActions::AdjustAction adjust, QWidget *host)
    : QWidget(host), m_status(status), m_adjust(std::move(adjust)), m_host(host)
{
    m_title = new QLabel(this);
    // Keeps a title from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(13, QFont::DemiBold));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 12, 6);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_cancel);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_adjust)
            m_adjust(std::nullopt, true);
    });
    connect(&m_status, &EditorStatus::adjustingChanged, this, [this] { follow(); });
    connect(&m_status, &EditorStatus::filterKindChanged, this, [this] { follow(); });
    if (host)
        host->installEventFilter(this);
    follow();
}

void AdjustStrip::follow()
{
    const QString text = title(m_status.filterKind());
    if (m_title->text() != text)
        m_title->setText(text);
    const bool shown = m_status.adjusting();
    if (shown) {
        // Placed and raised before it is shown, so it appears at its final size above its
        // siblings.
        place();
        raise();
    }
    if (isVisibleTo(parentWidget()) != shown)
        setVisible(shown);
}

void AdjustStrip::place()
{
    if (!m_host)
        return;
    const QRect area = m_host->rect();
    // QRect::bottom is one less than top plus height, hence the 1. For a host 600 high, bottom is
    // 599 and the strip starts at 556.
    setGeometry(area.left(), area.bottom() + 1 - stripHeight, area.width(), stripHeight);
}

bool AdjustStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void AdjustStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colors = palette();
    painter.fillRect(rect(), Palette::card.resolve(colors));
    painter.fillRect(QRect(0, 0, width(), 1), Palette::border.resolve(colors));
}
