/*
 * Lets a test act on a modal window that blocks its caller, and saves pictures of widgets. The
 * waiting is done by single-shot timers, which keep firing in the window's own event loop, so
 * whenModal() must be called before the window is opened.
 */
#include "documents/support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>

void whenModal(const char *className, std::function<void(QWidget *)> act)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The function holds a shared pointer to itself, which keeps it alive after whenModal()
    // returns and between timer shots. Setting it to null ends that.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [className, act, timer, poll] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->inherits(className)) {
            act(modal);
            *poll = nullptr;  // breaks the cycle
            return;
        }
        if (timer->elapsed() > 5000) {
            ADD_FAILURE() << "no modal " << className << " appeared";
            if (modal)
                modal->close();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll] {
        if (*poll)
            (*poll)();
    });
}

void saveScreenshots(QWidget *widget, const QString &name)
{
    const QByteArray folder = qgetenv("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const int ratio : {1, 2}) {
        // The image has ratio times the pixels but the same logical size: a 300 by 100 widget
        // gives 600 by 200 pixels at ratio 2.
        QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(widget->palette().window().color());
        widget->render(&image);
        image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral("@%1x.png").arg(ratio)));
    }
}
