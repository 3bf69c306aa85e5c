#include "controls/BubbleControls.h"

#include "controls/NumberField.h"
#include "controls/ValueSlider.h"
#include "objects/ToolSettings.h"
#include "panels/palette/UiFonts.h"
#include "platform/Rounding.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

const ShapeStyle listed[] = {ShapeStyle::both, ShapeStyle::outline, ShapeStyle::fill};

} // namespace

BubbleControls::BubbleControls(ToolSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_style = new QComboBox;
    m_style->setObjectName(QStringLiteral("bubbleStyle"));
    m_style->setFocusPolicy(Qt::NoFocus);
    m_style->addItems({QStringLiteral("Edge + Fill"), QStringLiteral("Edge Only"), QStringLiteral("Fill Only")});
    m_style->setFixedWidth(112);
    m_style->setToolTip(QStringLiteral("Edge: left color · fill: right color · words: text color (T)"));
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < 3)
            m_settings.setBubbleStyle(listed[index]);
    });
    auto *label = new QLabel(QStringLiteral("Corners"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_corner = new ValueSlider(0, 100);
    m_corner->setObjectName(QStringLiteral("bubbleCorner"));
    m_corner->setFixedWidth(80);
    connect(m_corner, &ValueSlider::valueEdited, this,
            [this](double v) { m_settings.setBubbleCorner(Rounding::roundHalfAway(v)); });
    m_value = new QLabel;
    m_value->setObjectName(QStringLiteral("bubbleCornerValue"));
    m_value->setFont(monospacedDigitFont(13));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setFixedWidth(26);
    row->addWidget(m_style);
    row->addWidget(label);
    row->addWidget(m_corner);
    row->addWidget(m_value);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&settings, &ToolSettings::changed, this, &BubbleControls::refresh);
    refresh();
}

void BubbleControls::refresh()
{
    {
        const QSignalBlocker blocker(m_style);
        int index = -1;
        for (int i = 0; i < 3; ++i)
            if (listed[i] == m_settings.bubbleStyle())
                index = i;
        m_style->setCurrentIndex(index);
    }
    m_corner->setDoubleValue(m_settings.bubbleCorner());
    m_value->setText(NumberField::truncatedText(m_settings.bubbleCorner()));
}

BubbleControls::~BubbleControls()
{
    disconnect(&m_settings, nullptr, this, nullptr);
}
