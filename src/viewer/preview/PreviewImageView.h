#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

// The thumbnail, fitted into the view with its aspect kept and drawn smoothly; a double click
// runs onDoubleClick. Presses go on to the panel, which moves when its background is dragged.
class PreviewImageView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImageView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    // Where the image is drawn, in the view's points.
    QRectF fittedRect() const;

    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};
