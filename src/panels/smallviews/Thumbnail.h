#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

// A picture tile: the checkerboard with the picture fitted on it (aspect kept, centred),
// rounded at 6 points and outlined faintly. Without a picture it shows the pattern alone.
// Tiles are kept by picture and device size, so lists that repaint often only fill a path.
void paintThumbnail(QPainter &painter, const QRectF &rect, const QImage &image);

// The tile filling the whole widget.
class Thumbnail : public QWidget {
public:
    explicit Thumbnail(QWidget *parent = nullptr) : QWidget(parent) {}

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
