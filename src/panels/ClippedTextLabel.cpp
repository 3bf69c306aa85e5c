#include "panels/ClippedTextLabel.h"

#include <QTextLayout>

ClippedTextLabel::ClippedTextLabel(int maxLines, QWidget *parent) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(m_maxLines > 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ClippedTextLabel::setFullText(const QString &text)
{
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(text);
    refit();
    updateGeometry();
}

QString ClippedTextLabel::clipped(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    if (width <= 0)
        return m_full;
    if (m_maxLines == 1)
        return metrics.elidedText(QString(m_full).replace(u'\n', u' '), Qt::ElideRight, width);
    QTextLayout layout(m_full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
        if (lines.size() > m_maxLines)
            break;
    }
    layout.endLayout();
    if (lines.size() <= m_maxLines)
        return m_full;
    // The first lines as laid out, then the rest squeezed into the last line.
    const QTextLine last = lines[m_maxLines - 1];
    // Each line ends where the layout broke it, so the label wraps at the same places.
    QString shown;
    for (int index = 0; index < m_maxLines - 1; ++index)
        shown += m_full.mid(lines[index].textStart(), lines[index].textLength()).trimmed() + u'\n';
    const QString rest = m_full.mid(last.textStart()).replace(u'\n', u' ');
    // What is left spans more than one line, so it never fits and always ends in the ellipsis.
    return shown + metrics.elidedText(rest, Qt::ElideRight, width);
}

int ClippedTextLabel::shownLines() const
{
    return int(text().count(u'\n')) + (text().isEmpty() ? 0 : 1);
}

void ClippedTextLabel::refit()
{
    const QString shown = clipped(contentsRect().width());
    if (shown != text())
        setText(shown);
}

int ClippedTextLabel::heightForWidth(int width) const
{
    const QString shown = clipped(width);
    const QFontMetrics metrics = fontMetrics();
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, shown).height();
}

QSize ClippedTextLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ClippedTextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}
