#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// A full-desktop overlay of frozen screen grabs on which the user drags out a rectangle (or, for
// a window capture, picks a window with a click): the rest is dimmed and the size in pixels
// stands beside it. The release takes the rectangle's
// pixels; Escape or a right click cancels; a release without area keeps waiting. A pop-up, so
// it takes the pointer and the keys. The handler runs exactly once, with the pixels (device
// pixels of the screen under the rectangle's middle) or none.
class AreaOverlay : public QWidget {
public:
    struct Grab {
        QRect geometry;  // the screen, in global points
        QImage image;    // its pixels (device pixels)
    };

    AreaOverlay(QList<Grab> grabs, std::function<void(std::optional<QImage>)> done);
    ~AreaOverlay() override;

    // The pixels of a rectangle between two global points (in points, as the pointer gives
    // them); none when it has no area on any screen.
    std::optional<QImage> pixelsBetween(QPointF from, QPointF to) const;

    // A window capture: instead of a drag, the window under the pointer (of these frames in
    // global points, top-most first) is lit and a click takes its pixels.
    void chooseAmong(QList<QRect> windows);
    // The frame lit now; none when the pointer is over no window.
    std::optional<QRect> litWindow() const { return m_lit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish(std::optional<QImage> picture);
    const Grab *grabAt(QPointF global) const;
    // The device-pixel rectangle of a grab between two global points, within the grab.
    static QRect deviceRect(const Grab &grab, QPointF from, QPointF to);

    QList<Grab> m_grabs;
    QRect m_desktop;
    std::function<void(std::optional<QImage>)> m_done;
    std::optional<QPointF> m_from;
    QPointF m_to;
    QList<QRect> m_windows;
    std::optional<QRect> m_lit;
    void light(QPointF global);
};
