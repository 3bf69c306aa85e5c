/*
 * Lets the user edit the font family, size, bold and italic of the settings. Each control writes
 * to the settings and keeps no value of its own; their changed signal runs refresh(), which sets
 * all the controls again. The handlers listen only to what the user does, so refresh() can set a
 * control without writing back.
 */
#include "controls/FontControls.h"

#include "controls/NumberField.h"
#include "controls/Stepper.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Symbols.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

const QStringList &FontControls::families()
{
    // Filled on the first call; a font installed later doesn't show until the next start.
    static const QStringList names = QFontDatabase::families();
    return names;
}

bool FontControls::isUsableSize(double size)
{
    // Turns down NaN, infinity, zero and negative sizes. There is no upper limit here.
    return std::isfinite(size) && size > 0;
}

FontControls::FontControls(ToolSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_family = new QComboBox;
    m_family->setObjectName(QStringLiteral("fontFamily"));
    m_family->setFixedWidth(160);
    m_family->setFocusPolicy(Qt::NoFocus);
    m_family->addItems(families());
    for (int i = 0; i < m_family->count(); ++i)
        m_family->setItemData(i, m_family->itemText(i));
    // activated comes only from a choice by the user, not from the setCurrentIndex() in refresh().
    connect(m_family, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_settings.setFontFamily(m_family->itemText(index));
    });
    // The field gets its value through the first function and hands a typed one to the second.
    m_size = new NumberField([this] { return m_settings.fontSize(); }, [this](double v) { m_settings.setFontSize(v); }, 40);
    m_size->setObjectName(QStringLiteral("fontSize"));
    m_size->setAccepts(&FontControls::isUsableSize);
    m_stepper = new Stepper(4, 500);
    m_stepper->setObjectName(QStringLiteral("fontSizeStepper"));
    connect(m_stepper, &Stepper::stepped, this, [this](double v) { m_settings.setFontSize(v); });
    const auto makeToggle = [](const char *symbol, const char *tip) {
        auto *toggle = new QToolButton;
        toggle->setObjectName(QString::fromLatin1(symbol));
        toggle->setCheckable(true);
        toggle->setFocusPolicy(Qt::NoFocus);
        toggle->setIcon(symbolIcon(QString::fromLatin1(symbol)));
        toggle->setIconSize(QSize(14, 14));
        toggle->setAccessibleName(QString::fromLatin1(tip));
        return toggle;
    };
    m_bold = makeToggle("bold", "Bold");
    m_italic = makeToggle("italic", "Italic");
    // clicked, unlike toggled, isn't sent by setChecked(), so refresh() doesn't set off another
    // write.
    connect(m_bold, &QToolButton::clicked, this, [this](bool on) { m_settings.setBold(on); });
    connect(m_italic, &QToolButton::clicked, this, [this](bool on) { m_settings.setItalic(on); });
    row->addWidget(m_family);
    row->addWidget(m_size);
    row->addWidget(m_stepper);
    row->addWidget(m_bold);
    row->addWidget(m_italic);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&settings, &ToolSettings::changed, this, &FontControls::refresh);
    refresh();
}

void FontControls::refresh()
{
    {
        // A family no installed font answers to selects nothing and shows as the placeholder.
        const QSignalBlocker blocker(m_family);
        // −1 when the family isn't in the list. That index clears the selection, and only then
        // does the combo box show its placeholder, here the missing family's name.
        const int index = m_family->findText(m_settings.fontFamily(), Qt::MatchExactly);
        m_family->setPlaceholderText(index < 0 ? m_settings.fontFamily() : QString());
        if (m_family->currentIndex() != index)
            m_family->setCurrentIndex(index);
    }
    m_size->refresh();
    m_stepper->setValue(m_settings.fontSize());
    m_bold->setChecked(m_settings.bold());
    m_italic->setChecked(m_settings.italic());
}

FontControls::~FontControls()
{
    // The null signal and slot drop every connection from the settings to this row. QObject's
    // destructor would do so too, but only after QWidget's has deleted the child fields.
    disconnect(&m_settings, nullptr, this, nullptr);
}
