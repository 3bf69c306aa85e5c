#include "ExportSheetFixture.h"

#include "platform/codec/PictureType.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

void ExportSheetFixture::TearDown()
{
    delete window.data();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ExportOptions ExportSheetFixture::optionsFor(const QString &type)
{
    ExportOptions options;
    options.type = type;
    options.background = QColor::fromRgbF(1, 1, 1, 1);
    return options;
}

ExportSheet &ExportSheetFixture::open(QSize size, int frames, const ExportOptions &options, bool withMetadata)
{
    page = std::make_unique<QWidget>();
    page->resize(900, 700);
    page->show();
    state = new ExportState(halfSeeThrough(size, frames), withMetadata ? titledMetadata() : std::nullopt, options);
    window = new ExportSheetWindow(state, page.get());
    sheet = window->sheet();
    sheet->onCancel = [this] { ++cancels; };
    sheet->onExport = [this](const ExportOptions &chosen) { exports.append(chosen); };
    window->open();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return *sheet;
}

void ExportSheetFixture::choose(QComboBox *menu, const QString &title)
{
    const int index = menu->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton);
    QAbstractItemView *list = menu->view();
    ASSERT_TRUE(waitUntil([list] { return list->isVisible(); }));
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([list] { return !list->isVisible(); }));
}

void ExportSheetFixture::withMenuOf(QToolButton *button, const std::function<void(QMenu *)> &inMenu)
{
    bool ran = false;
    // The button runs its menu inside the press: act from a timer while it shows.
    QTimer::singleShot(0, button, [&] {
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
        ran = true;
        inMenu(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(ran);
}

void ExportSheetFixture::typeInto(QWidget *field, const QString &text)
{
    // The offscreen platform leaves a menu that just closed the active window; a window
    // manager gives the activation back.
    if (QApplication::activeWindow() != field->window()) {
        QApplication::setActiveWindow(field->window());
        ASSERT_TRUE(waitUntil([field] { return QApplication::activeWindow() == field->window(); }));
    }
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

void ExportSheetFixture::clickBox(QAbstractButton *box)
{
    // On the box itself: the check box's row may be wider than its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

bool ExportSheetFixture::shows(const QWidget *widget) const
{
    return widget->isVisibleTo(sheet);
}

CanvasSnapshot halfSeeThrough(QSize size, int frames)
{
    QList<TimedImage> images;
    for (int f = 0; f < frames; ++f) {
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.fillRect(0, 0, size.width() / 2, size.height(), QColor::fromHsv((f * 120) % 360, 200, 220));
        painter.end();
        images.append(TimedImage{image, 0.1});
    }
    return CanvasSnapshot::fromImages(images, 0, true);
}

std::optional<ImageMetadata> titledMetadata()
{
    return ImageMetadata::fromXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dusk</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>");
}
