/*
 * Puts the shared editor settings into a known state before a canvas test and supplies the helpers
 * that build windows, images and selections and compare colours. Each derived set-up calls its
 * base first and then adds its own settings, so the later values win. Queued work is run at the
 * end of each, so that a test does not start with changes still waiting. The helpers take canvas
 * coordinates with y up and flip them where they touch image rows.
 */
#include "CanvasFixture.h"

#include "support/TestImages.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

void CanvasFixture::SetUp()
{
    // Full View is remembered outside any single window, so it is cleared both before and after a
    // test.
    EditorStatus::resetLastFullView();
    settings.setFullViewOnStart(false);
    settings.setTool(m_tool);
    runQueuedWork();
}

void CanvasFixture::TearDown()
{
    EditorStatus::resetLastFullView();
}

void CanvasFixture::settle(CanvasTestWindow &window, double zoom)
{
    // A refit that is already queued has to run before the zoom is set, or it could replace it.
    // With fitting off, no new one is queued afterwards.
    runQueuedWork();
    window.status().setFitsWindow(false);
    window.canvas().setZoom(zoom);
    runQueuedWork();
}

void CanvasToolFixture::SetUp()
{
    CanvasFixture::SetUp();
    settings.setPrimary(Qt::black);
    settings.setSecondary(Qt::white);
    settings.setAntialias(true);
    settings.setShowGrid(false);
    settings.setOnionSkin(false);
    runQueuedWork();
}

std::unique_ptr<CanvasTestWindow> CanvasToolFixture::plain(int width, int height, QColor color)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(width, height, color)});
    settle(*window, 1);
    return window;
}

void CanvasObjectFixture::SetUp()
{
    CanvasToolFixture::SetUp();
    settings.setKeepsObjects(true);
    settings.setAddsOnNewLayer(false);
    settings.setHasShadow(false);
    settings.setBackStyle(BackStyle::none);
    settings.setShapeStyle(ShapeStyle::outline);
    settings.setDashed(false);
    settings.setSnaps(false);
    settings.setTextColor(Qt::black);
    settings.setFontFamily(FontSpec::defaultFamily());
    settings.setFontSize(24);
    settings.setBold(false);
    settings.setItalic(false);
    runQueuedWork();
}

std::unique_ptr<CanvasTestWindow> CanvasObjectFixture::picture(Tool tool, int width, int height)
{
    // The tool is chosen before the window is made, so the window starts out with it.
    settings.setTool(tool);
    runQueuedWork();
    return plain(width, height);
}

// The spy listens from construction on, so steps that arrive while the queue is emptied are
// recorded and then cleared.
StepLog::StepLog(CanvasTestWindow &window) : m_window(window), m_spy(&window.undo(), &UndoManager::changeDone)
{
    runQueuedWork();
    m_spy.clear();
}

int StepLog::count()
{
    // A step may be registered by queued work, so the queue is run before counting.
    runQueuedWork();
    return int(m_spy.count());
}

QPainterPath rectPath(QRectF rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

void select(CanvasModel &model, QRectF rect)
{
    model.selection = Selection::fromPath(rectPath(rect), false, model.width, model.height);
    // Assigning the selection notifies nobody; this call does.
    model.onSelectionChange();
}

::testing::AssertionResult near(QColor actual, QColor expected, int tolerance)
{
    // The largest difference of the four channels decides. (127, 127, 255) against (130, 125, 255)
    // gives 3, which just passes at the default tolerance.
    const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

QColor layerPixel(Layer &layer, int x, int y)
{
    const QImage &pixels = layer.backing();
    // Image rows count from the top: in a layer 20 high, canvas y 0 is row 19.
    return TestImages::pixel(pixels, x, pixels.height() - 1 - y);
}

QImage withRect(QSize size, QRectF rect, QColor color, QColor background)
{
    QImage image = TestImages::filled(size.width(), size.height(), background);
    QPainter painter(&image);
    // Flips the rect to image rows: at height 20, y 5 with height 4 starts at row 20 - 5 - 4 = 11.
    // The painter blends, so a see-through colour lets the background show.
    painter.fillRect(QRectF(rect.x(), size.height() - rect.y() - rect.height(), rect.width(), rect.height()), color);
    return image;
}

FloatingSelection floatingAt(QRectF rect, QColor color)
{
    // The image size drops fractions while the rect keeps them, so whole sizes are needed for the
    // two to match.
    return FloatingSelection{TestImages::filled(int(rect.width()), int(rect.height()), color), rect,
                             rectPath(QRectF(0, 0, rect.width(), rect.height())), false, {}};
}

Selection bandSelection(int width, int height)
{
    QImage mask(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar *row = mask.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = x < 30 ? 255 : x < 60 ? 128 : 0;
    }
    // The outline and bounds end at a fixed 60, so the width should be at least 60 to agree with
    // the mask.
    return Selection{mask, rectPath(QRectF(0, 0, 60, height)), QRectF(0, 0, 60, height)};
}
