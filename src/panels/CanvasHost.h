#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class CanvasScrollView;

// The canvas's place in the workbench: holds the window's scroll view (the same object for as
// long as the window shows it; the tree never makes a canvas of its own), at least 300 × 200,
// with rounded corners painted in the window colour by a child that lets every click through.
// The overlays over the canvas are its children, stacked above the scroll view.
class CanvasHost : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 300;
    static constexpr int minimumHeight = 200;

    explicit CanvasHost(CanvasScrollView *scrollView, QWidget *parent = nullptr);

    CanvasScrollView *scrollView() const { return m_scrollView; }
    // The corner radius: 10, or 0 (square) in Full View.
    double cornerRadius() const { return m_radius; }
    void setCornerRadius(double radius);
    QWidget *corners() const { return m_corners; }

    // Called after every resize, once the scroll view has its new size (the overlays follow).
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<CanvasScrollView> m_scrollView;
    QWidget *m_corners;
    double m_radius = 10;
};
