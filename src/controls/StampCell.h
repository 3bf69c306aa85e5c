#pragma once

#include "objects/StampArt.h"

#include <QAbstractButton>
#include <QImage>

class ToolSettings;

// One stamp in the stamp picker: its art at 24 points on a selectable card, in the accent
// colour while it is the current stamp and in the text colour otherwise (a picture stamp keeps
// its own colours). It takes no focus.
class StampCell : public QAbstractButton {
    Q_OBJECT

public:
    StampCell(const StampArt &art, const QString &title, ToolSettings &settings, QWidget *parent = nullptr);

    const StampArt &art() const { return m_art; }
    bool isCurrent() const;

    QSize sizeHint() const override { return QSize(34, 34); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The art at 24 points for a device ratio, made once per ratio.
    const QImage &templateFor(double ratio);

    StampArt m_art;
    ToolSettings &m_settings;
    bool m_isTemplate = true;
    QImage m_template;
    double m_templateRatio = 0;
    QImage m_tinted;
    QRgb m_tint = 0;
};
