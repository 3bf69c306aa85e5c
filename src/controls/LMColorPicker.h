#pragma once

#include "controls/ColorTarget.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ColorSlider;
class Dot;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class SaturationField;
class SegmentedControl;
class SwatchPair;
class ToolSettings;

// Edits one of the four colours of the settings, live: the target segments, a saturation and
// brightness field, hue and opacity sliders, the starting and the current colour, the
// hexadecimal text, transparency and a pick from the screen, the user's colours with a menu
// for each, and the recent colours. Every user action writes the colour into the settings at
// once; a change made elsewhere to the edited colour is taken in, while the echo of the
// picker's own write is recognised and left alone, so the sliders keep the exact values the
// user set. Made afresh each time it is shown; 272 points wide.
class LMColorPicker : public QWidget {
    Q_OBJECT

public:
    LMColorPicker(ToolSettings &settings, ColorTarget target, QWidget *parent = nullptr);

    ColorTarget target() const { return m_target; }
    double hue() const { return m_hue; }
    double saturation() const { return m_sat; }
    double brightness() const { return m_bri; }
    double alpha() const { return m_alpha; }
    QString hex() const;
    const QColor &original() const { return m_original; }
    const QString &lastWritten() const { return m_lastWritten; }
    QColor currentColor() const;

    // Takes a colour into the picker without writing it.
    void load(const QColor &color);
    // Writes the current colour into the target.
    void write();

    SegmentedControl *targetControl() const { return m_targets; }
    SaturationField *field() const { return m_field; }
    ColorSlider *hueSlider() const { return m_hueSlider; }
    ColorSlider *opacitySlider() const { return m_opacitySlider; }
    QWidget *swatches() const;
    QLineEdit *hexField() const { return m_hexField; }
    QPushButton *transparentButton() const { return m_transparent; }
    QPushButton *eyedropperButton() const { return m_eyedropper; }
    QPushButton *saveButton() const { return m_save; }
    // None while My Colors is full.
    QAbstractButton *plusButton() const;
    QList<Dot *> customDots() const;
    QList<Dot *> recentDots() const;
    // The Recent heading and row, hidden while there are no recent colours.
    QWidget *recentSection() const { return m_recent; }

private:
    void setTarget(ColorTarget target);
    void published(ColorTarget target);
    void refresh();
    void rebuildCustoms();
    void rebuildRecents();
    void commitHex();
    void pickFromScreen();
    void customMenu(int index, const QColor &color, QPoint global);
    void recentMenu(const QColor &color, QPoint global);
    void choose(const QColor &color);
    // A dot that applies its colour and opens `menu` at a global point on a right click.
    Dot *makeDot(const QColor &color, const std::function<void(QPoint)> &menu);

    ToolSettings &m_settings;
    ColorTarget m_target;
    double m_hue = 0;
    double m_sat = 0;
    double m_bri = 0;
    double m_alpha = 1;
    QColor m_original = Qt::black;
    QString m_lastWritten;
    QStringList m_shownCustoms;
    QStringList m_shownRecents;

    SegmentedControl *m_targets;
    SaturationField *m_field;
    ColorSlider *m_hueSlider;
    ColorSlider *m_opacitySlider;
    SwatchPair *m_swatches;
    QLineEdit *m_hexField;
    QPushButton *m_transparent;
    QPushButton *m_eyedropper;
    QPushButton *m_save;
    QWidget *m_customGrid;
    QPointer<QAbstractButton> m_plus;
    QGridLayout *m_customLayout;
    QWidget *m_recent;
    QHBoxLayout *m_recentRow;
};
