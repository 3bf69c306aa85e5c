#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// The sampler's full-desktop overlay: the grabbed screens drawn where they stand, a cross
// cursor, and a magnifier of the pixels around the pointer. A pop-up, so it takes the pointer
// and the keys over whatever is open (a popover holding the picker stays open under it).
class SamplerOverlay : public QWidget {
public:
    struct Grab {
        QRect geometry;  // the screen, in global points
        QImage image;    // its pixels (device pixels)
    };

    SamplerOverlay(QList<Grab> grabs, std::function<void(std::optional<QColor>)> done);
    ~SamplerOverlay() override;

    // The grabbed pixel under a global point, opaque sRGB; none off every screen.
    std::optional<QColor> colorAt(QPoint global) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish(std::optional<QColor> color);

    QList<Grab> m_grabs;
    QRect m_desktop;
    std::function<void(std::optional<QColor>)> m_done;
    QPoint m_pointer;
};
