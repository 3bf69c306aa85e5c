/*
 * Makes an AdjustCard when the status starts adjusting and discards it when adjusting ends. The
 * follow method compares the wanted state with the card pointer, so repeated signals change
 * nothing. An event filter on the host and the card calls place when either is resized.
 */
#include "panels/AdjustCardHolder.h"

#include "editor/status/EditorStatus.h"
#include "panels/AdjustCard.h"

#include <QEvent>
#include <QWidget>

AdjustCardHolder::AdjustCardHolder(EditorStatus &status, CanvasModel &model, ToolSettings &settings,
                                   EditorActions::AdjustAction adjust, QWidget *host)
    : QObject(host), m_status(status), m_model(model), m_settings(settings), m_adjust(std::move(adjust)), m_host(host)
{
    if (host)
        host->installEventFilter(this);
    // Every assignment is announced; only a change of the value makes or removes the card.
    connect(&status, &EditorStatus::adjustingChanged, this, &AdjustCardHolder::follow);
    // The status may already be adjusting, and no signal would announce that.
    follow();
}

void AdjustCardHolder::follow()
{
    const bool wanted = m_status.adjusting() && m_host;
    if (wanted == bool(m_card))
        return;
    if (wanted) {
        m_card = new AdjustCard(m_status, m_model, m_settings, m_adjust, m_host);
        m_card->installEventFilter(this);
        // The card needs its size before place, which computes the position from it.
        m_card->adjustSize();
        place();
        m_card->show();
        m_card->raise();
        return;
    }
    // Later: this runs inside the card's own Apply or Cancel.
    AdjustCard *card = m_card;
    // Cleared at once, so adjusting can start again with a new card before the old one is deleted.
    m_card = nullptr;
    card->hide();
    card->deleteLater();
}

void AdjustCardHolder::place()
{
    if (!m_card || !m_host)
        return;
    const QSize size = m_card->size();
    // In a host of 800 by 600, a card of 380 by 200 goes to x 210 and y 384.
    m_card->move((m_host->width() - size.width()) / 2, m_host->height() - margin - size.height());
}

bool AdjustCardHolder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    if (m_card && watched == m_card && event->type() == QEvent::Resize)
        place();  // the selection switch came or went
    return QObject::eventFilter(watched, event);
}
