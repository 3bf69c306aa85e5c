/*
 * Derives the text colour from the parent's palette, or the application's when there is no parent,
 * at construction and again at each palette or parent change.
 */
#include "panels/SecondaryLabel.h"

#include "panels/palette/LabelColors.h"

#include <QEvent>
#include <QGuiApplication>

SecondaryLabel::SecondaryLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    recolour();
}

void SecondaryLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_recolouring)
        recolour();
}

void SecondaryLabel::recolour()
{
    // From the surroundings, not from this label's own palette, which already holds the
    // faded colour.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QGuiApplication::palette();
    QPalette own = palette();
    own.setColor(QPalette::WindowText, secondaryLabel(base));
    // setPalette sends a PaletteChange straight back into changeEvent; the flag keeps that nested
    // event from starting another recolour.
    m_recolouring = true;
    setPalette(own);
    m_recolouring = false;
}
