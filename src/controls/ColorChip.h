#pragma once

#include "controls/ColorTarget.h"
#include "controls/Popover.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class LMColorPicker;
class QLabel;
class ToolSettings;

// One colour of the settings as a round swatch with a letter beside it. A click on the swatch
// opens the colour picker for its target in a popover, towards the canvas (to the left when
// the side panel stands at the right window edge); a second click closes it. The chip shows
// the colour its owner gives it and keeps none itself.
class ColorChip : public QWidget {
    Q_OBJECT

public:
    ColorChip(const QString &label, ColorTarget target, ToolSettings &settings, int size = 24, QWidget *parent = nullptr);

    ColorTarget target() const { return m_target; }
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);
    bool isDim() const { return m_dim; }
    // Drawn at 35 %: the colour is not in use now.
    void setDim(bool dim);
    void setHelp(const QString &help);

    // The round swatch (the part that takes clicks).
    QWidget *swatch() const { return m_swatch; }
    Popover *popover() const { return m_popover; }
    LMColorPicker *picker() const;

    void togglePicker();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshLetter();

    ToolSettings &m_settings;
    ColorTarget m_target;
    QColor m_color;
    bool m_dim = false;
    QWidget *m_swatch;
    QLabel *m_label;
    QPointer<Popover> m_popover;
};
