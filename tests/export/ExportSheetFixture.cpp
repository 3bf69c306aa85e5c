/*
 * Puts up a live export sheet for a test and takes it down afterwards. open() wraps a generated
 * picture and the options in a state, shows a window over a fresh page, and wires the sheet's
 * callbacks to counters in the fixture. TearDown() then destroys the window before its page.
 */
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
    // The QPointer reads null if the window has already been destroyed, which makes this delete a
    // no-op.
    delete window.data();
    page.reset();
    // Deferred deletes normally wait for an event loop, so they are flushed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An estimate outlives its sheet; the next test (or the end of the process) must not
    // race it.
    ExportState::waitForRunningEstimates();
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
    // A failed expectation does not stop the test; the sheet is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return *sheet;
}

bool ExportSheetFixture::shows(const QWidget *widget) const
{
    // Asks about hiding below the sheet only, so a hidden window does not matter.
    return widget->isVisibleTo(sheet);
}

CanvasSnapshot halfSeeThrough(QSize size, int frames)
{
    QList<TimedImage> images;
    for (int f = 0; f < frames; ++f) {
        QImage image(size, QImage::Format_RGBA8888_Premultiplied);
        // A new QImage holds uninitialised pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Hues run 0, 120, 240, then repeat from frame 3; a width of 5 paints 2 columns.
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
