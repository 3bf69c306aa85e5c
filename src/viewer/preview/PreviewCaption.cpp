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
    if (className == QLatin1String("PreviewCaption") && object && object->isWidgetType())
        return new CaptionAccessible(static_cast<PreviewCaption *>(object));
    return nullptr;
}

} // namespace

PreviewCaption::PreviewCaption(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(monospacedDigitFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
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
    updateGeometry();
    update();
}

QString PreviewCaption::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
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
