/*
 * Draws a single line of text that gives way to its layout: it asks for its full width but accepts
 * none, and shortens what it paints to fit. The full text stays in m_text, which screen readers
 * get; the shortened form is worked out anew at each paint, so a resize needs no update of stored
 * state.
 */
#include "viewer/preview/PreviewCaption.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

// Read by screen readers as the text it is, whole, though it may be drawn shortened.
class CaptionAccessible : public QAccessibleWidget {
public:
    explicit CaptionAccessible(PreviewCaption *caption) : QAccessibleWidget(caption, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const PreviewCaption *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *captionAccessible(const QString &className, QObject *object)
{
    // Qt offers the factory other classes too; null leaves those to other factories.
    if (className == QLatin1String("PreviewCaption") && object && object->isWidgetType())
        return new CaptionAccessible(static_cast<PreviewCaption *>(object));
    return nullptr;
}

} // namespace

PreviewCaption::PreviewCaption(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(monospacedDigitFont(11, QFont::Medium));
    // The layout may give any width, whatever the hint says; the height stays one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The static makes the first caption install the factory and later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(captionAccessible);
        return true;
    }();
    (void)installed;
}

void PreviewCaption::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // The width hint follows the text, so the layout has to ask again.
    updateGeometry();
    update();
}

QString PreviewCaption::shownText() const
{
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(m_text) <= width())
        return m_text;
    // The name is what gets shortened: its place and size after the first separator stay whole,
    // separator included, while there is room for a few letters of the name beside them.
    const QString separator = QStringLiteral(" · ");
    // For "a.jpg · 3 of 5" this is 5: the name is "a.jpg" and the rest " · 3 of 5". With a width
    // of 200 and a rest 80 wide, the name gets 120.
    const qsizetype at = m_text.indexOf(separator);
    if (at > 0) {
        const QString rest = m_text.mid(at);
        const int room = width() - metrics.horizontalAdvance(rest);
        if (room >= metrics.horizontalAdvance(QStringLiteral("abc…")))
            return metrics.elidedText(m_text.left(at), Qt::ElideMiddle, room) + rest;
    }
    // Without a separator, or with too little room for the name, the whole line is shortened
    // instead.
    return metrics.elidedText(m_text, Qt::ElideMiddle, width());
}

QSize PreviewCaption::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize PreviewCaption::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void PreviewCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}
