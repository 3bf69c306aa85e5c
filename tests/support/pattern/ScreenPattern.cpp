// A window of coloured blocks with one-pixel edges at a fixed place of the screen, for tests that
// compare what a screen capture took with the screen itself:
//   kolvane_screen_pattern <x> <y> <width> <height>
// It prints "shown" once its first frame is painted and stays until it is ended. Not managed by
// a window manager (there is none under the test's X server), so it stays exactly there.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int block = 40;

class ScreenPattern : public QWidget {
public:
    ScreenPattern() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int y = 0, row = 0; y < height(); y += block, ++row) {
            for (int x = 0, column = 0; x < width(); x += block, ++column) {
                const QRect cell(x, y, block, block);
                painter.fillRect(cell, QColor::fromHsv((column * 37 + row * 83) % 360, 120 + (row * 29) % 136,
                                                       140 + (column * 17) % 116));
                // One-pixel edges, light on top and left, dark on the others: a shift by one
                // pixel anywhere shows.
                painter.fillRect(QRect(x, y, block, 1), Qt::white);
                painter.fillRect(QRect(x, y, 1, block), Qt::white);
                painter.fillRect(QRect(x, y + block - 1, block, 1), Qt::black);
                painter.fillRect(QRect(x + block - 1, y, 1, block), Qt::black);
            }
        }
        if (!m_announced) {
            m_announced = true;
            QTimer::singleShot(100, [] {
                std::puts("shown");
                std::fflush(stdout);
            });
        }
    }

private:
    bool m_announced = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 5)
        return 2;
    ScreenPattern pattern;
    pattern.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    pattern.show();
    return app.exec();
}
