/*
 * Builds the card's controls and ties them to the settings in a loop: a user's action calls a
 * setter, and the settings' change signal runs follow(), which copies the state back into the
 * controls. follow() must therefore not trigger new writes, which is why it compares before
 * setting and blocks the check boxes' signals. The three shadow rows share one index across the
 * sliders, the labels and the write handler.
 */
#include "controls/LookCard.h"

#include "controls/ColorChip.h"
#include "controls/ValueSlider.h"
#include "objects/ToolSettings.h"
#include "panels/palette/UiFonts.h"
#include "platform/Rounding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Cuts the fraction off instead of rounding: 7.9 reads as 7.
QString valueText(double value, const char *unit)
{
    return QStringLiteral("%1 %2").arg(int(std::trunc(value))).arg(QLatin1String(unit));
}

} // namespace

// Rounding at the sixth decimal removes the floating-point error before truncation: 0.57 gives
// 57000000 / 1e6 = 57, while a real fraction is still cut, 0.576 giving 57.
int LookCard::strengthPercent(double strength)
{
    return int(std::trunc(Rounding::roundHalfAway(strength * 100 * 1e6) / 1e6));
}

LookCard::LookCard(ToolSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    setFont(uiFont(12));
    setFixedWidth(300);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);

    m_backRow = new QWidget;
    auto *backStack = new QVBoxLayout(m_backRow);
    backStack->setContentsMargins(0, 0, 0, 0);
    backStack->setSpacing(12);
    auto *backLine = new QHBoxLayout;
    backLine->setSpacing(10);
    auto *backTitle = new QLabel(QStringLiteral("Back fill"));
    backTitle->setFont(uiFont(12, QFont::DemiBold));
    backLine->addWidget(backTitle);
    backLine->addStretch(1);
    m_backStyle = new QComboBox;
    m_backStyle->setFixedWidth(130);
    m_backStyle->setFocusPolicy(Qt::NoFocus);
    // The titles must stand in the order of allCases<BackStyle>(), because the row index is the
    // only link between a title and its style, here and in follow().
    for (const char *title : {"No Back Fill", "Box", "Rounded Box", "Oval"})
        m_backStyle->addItem(QString::fromLatin1(title));
    // The activated signal comes only from the user, so follow() can set the index without causing
    // a write. An index outside the list falls back to no back fill.
    connect(m_backStyle, &QComboBox::activated, this,
            [this](int index) { m_settings.setBackStyle(allCases<BackStyle>().value(index, BackStyle::none)); });
    backLine->addWidget(m_backStyle);
    m_backChip = new ColorChip(QStringLiteral("B"), ColorTarget::back, settings, 24);
    m_backChip->setHelp(QStringLiteral("Back fill color. Ctrl-click a color coin to choose it, too."));
    backLine->addWidget(m_backChip);
    backStack->addLayout(backLine);
    backStack->addWidget(divider());
    stack->addWidget(m_backRow);

    m_shadow = new QCheckBox(QStringLiteral("Shadow"));
    m_shadow->setFont(uiFont(12, QFont::DemiBold));
    m_shadow->setFocusPolicy(Qt::NoFocus);
    // The toggled signal also fires when code changes the box, hence the signal blocker in
    // follow().
    connect(m_shadow, &QCheckBox::toggled, this, [this](bool on) { m_settings.setHasShadow(on); });
    stack->addWidget(m_shadow);

    m_rows = new QWidget;
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    struct Row {
        const char *title;
        double minimum, maximum;
    };
    // Strength runs in percent here but is stored as a fraction, so the slider's range of 5 to 100
    // stands for 0.05 to 1. The row order is the index that the handler below, follow() and
    // slider() rely on.
    const Row table[] = {{"Softness", 0, 40}, {"Distance", 0, 40}, {"Strength", 5, 100}};
    for (int i = 0; i < 3; ++i) {
        auto *line = new QHBoxLayout;
        auto *title = new QLabel(QString::fromLatin1(table[i].title));
        title->setFixedWidth(60);
        line->addWidget(title);
        m_sliders[i] = new ValueSlider(table[i].minimum, table[i].maximum);
        line->addWidget(m_sliders[i], 1);
        m_values[i] = new QLabel;
        m_values[i]->setFont(monospacedDigitFont(12));
        m_values[i]->setFixedWidth(44);
        m_values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(m_values[i]);
        rows->addLayout(line);
        // Every value set is rounded to the whole number, halves away from zero.
        connect(m_sliders[i], &ValueSlider::valueEdited, this, [this, i](double v) {
            // Starts from a copy of the whole shadow so that the other two values survive the
            // write. A strength slider at 56.5 becomes 57 and is stored as 0.57.
            ObjectShadow shadow = m_settings.shadow();
            const double whole = Rounding::roundHalfAway(v);
            if (i == 0)
                shadow.blur = whole;
            else if (i == 1)
                shadow.distance = whole;
            else
                shadow.strength = whole / 100;
            m_settings.setShadow(shadow);
        });
    }
    // The widget takes ownership of the effect. It stays installed, and follow() merely switches
    // it on while there is no shadow.
    auto *dimmed = new QGraphicsOpacityEffect(m_rows);
    dimmed->setOpacity(0.45);
    m_rows->setGraphicsEffect(dimmed);
    stack->addWidget(m_rows);

    stack->addWidget(divider());
    m_smooth = new QCheckBox(QStringLiteral("Smooth edges"));
    m_smooth->setFocusPolicy(Qt::NoFocus);
    connect(m_smooth, &QCheckBox::toggled, this, [this](bool on) { m_settings.setAntialias(on); });
    stack->addWidget(m_smooth);

    connect(&settings, &ToolSettings::changed, this, &LookCard::follow);
    // Fills in the initial state. It must come last, since follow() uses every control created
    // above.
    follow();
}

ValueSlider *LookCard::slider(int row) const
{
    return row >= 0 && row < 3 ? m_sliders[row] : nullptr;
}

QLabel *LookCard::valueLabel(int row) const
{
    return row >= 0 && row < 3 ? m_values[row] : nullptr;
}

void LookCard::follow()
{
    // An object kind, when there is one, decides about the backing; otherwise the current tool
    // does.
    const std::optional<Tool> kind = m_settings.objectKind();
    const bool backing = takesBacking(kind ? *kind : m_settings.tool());
    // Equality means a mismatch: hidden though wanted, or shown though not. isHidden() tells the
    // row's own state, whereas isVisible() would also be false as long as the card itself is not
    // on screen.
    if (m_backRow->isHidden() == backing)
        m_backRow->setVisible(backing);
    const int style = int(allCases<BackStyle>().indexOf(m_settings.backStyle()));
    if (m_backStyle->currentIndex() != style)
        m_backStyle->setCurrentIndex(style);
    m_backChip->setColor(m_settings.back());
    if (m_shadow->isChecked() != m_settings.hasShadow()) {
        // Without the blocker, taking in a change would call setHasShadow() again from within the
        // change signal.
        const QSignalBlocker quiet(m_shadow);
        m_shadow->setChecked(m_settings.hasShadow());
    }
    const bool on = m_settings.hasShadow();
    if (m_rows->isEnabled() != on)
        m_rows->setEnabled(on);
    m_rows->graphicsEffect()->setEnabled(!on);
    const ObjectShadow &shadow = m_settings.shadow();
    m_sliders[0]->setDoubleValue(shadow.blur);
    m_sliders[1]->setDoubleValue(shadow.distance);
    m_sliders[2]->setDoubleValue(shadow.strength * 100);
    // The strength goes through strengthPercent(), as plain truncation would show 0.57 as 56.
    const QString texts[] = {valueText(shadow.blur, "px"), valueText(shadow.distance, "px"),
                             QStringLiteral("%1 %").arg(strengthPercent(shadow.strength))};
    for (int i = 0; i < 3; ++i)
        if (m_values[i]->text() != texts[i])
            m_values[i]->setText(texts[i]);
    if (m_smooth->isChecked() != m_settings.antialias()) {
        const QSignalBlocker quiet(m_smooth);
        m_smooth->setChecked(m_settings.antialias());
    }
}
