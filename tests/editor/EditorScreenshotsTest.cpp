// Editor windows as the user sees them: grabs for looking at (KOLVANE_SCREENSHOTS), checked for
// what must hold in them, offscreen and on a real X server.
#include "EditorFixture.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "panels/AdjustCard.h"
#include "panels/palette/Palette.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include <cmath>

namespace {

// A landscape photo: sky, sun, hills and a lake, with enough detail to show the reduction.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(52, 110, 190));
    sky.setColorAt(1, QColor(245, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 236, 170));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.72, height * 0.3), height * 0.08, height * 0.08);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        for (int x = 0; x <= width; x += width / 40)
            hills.lineTo(x, height * (0.5 + 0.08 * layer) + std::sin(x * 0.004 + layer * 1.7) * height * 0.05);
        hills.lineTo(width, height);
        hills.closeSubpath();
        painter.setBrush(QColor(40 + 30 * layer, 90 + 25 * layer, 50 + 10 * layer));
        painter.drawPath(hills);
    }
    painter.setBrush(QColor(70, 120, 170, 220));
    painter.drawRect(QRectF(0, height * 0.82, width, height * 0.18));
    return image;
}

// Saves NAME@<ratio>x.png of the frame; nothing without KOLVANE_SCREENSHOTS.
void saveFrame(const WindowFrame *frame, const QString &name)
{
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    const QPixmap pixmap = const_cast<WindowFrame *>(frame)->grab();
    QDir().mkpath(folder);
    pixmap.save(QDir(folder).filePath(name + QStringLiteral("@%1x.png").arg(std::lround(pixmap.devicePixelRatio()))));
}

// The picture fitted inside the scroll view with the backdrop on both sides, centred.
void expectFittedAndCentred(const EditorWindowController *window, const QImage &grab, const QPalette &palette)
{
    const CanvasView *canvas = window->canvasView();
    const CanvasScrollView *scroll = window->scrollView();
    ASSERT_TRUE(canvas && scroll);
    const QRectF picture = canvas->pictureRect();
    const QRect shown(canvas->mapTo(scroll, canvas->widgetPoint(picture.topLeft()).toPoint()),
                      canvas->mapTo(scroll, canvas->widgetPoint(picture.bottomRight()).toPoint()));
    const QRect inScroll = shown.normalized();
    EXPECT_TRUE(scroll->rect().contains(inScroll)) << testing::PrintToString(inScroll);
    const int left = inScroll.left();
    const int right = scroll->width() - 1 - inScroll.right();
    const int top = inScroll.top();
    const int bottom = scroll->height() - 1 - inScroll.bottom();
    EXPECT_LE(std::abs(left - right), 2);
    EXPECT_LE(std::abs(top - bottom), 2);
    // The backdrop left of the picture, the picture in the middle.
    const QPoint offset = scroll->mapTo(window->frame(), QPoint(0, 0));
    const double ratio = grab.devicePixelRatio();
    const QPoint backdrop = (offset + QPoint(std::max(2, left / 2), scroll->height() / 2)) * ratio;
    EXPECT_EQ(TestImages::pixel(grab, backdrop.x(), backdrop.y()), Palette::backdrop.resolve(palette));
    const QPoint middle = (offset + inScroll.center()) * ratio;
    EXPECT_NE(TestImages::pixel(grab, middle.x(), middle.y()), Palette::backdrop.resolve(palette));
}

class EditorScreenshots : public EditorFixture {};

TEST_F(EditorScreenshots, ALargePhotoFittedAndCentredOnTheBackdrop)
{
    const QImage picture = photo(4000, 3000);
    const QString file = writeFile(QStringLiteral("landscape.jpg"), encoded(picture, PictureType::jpeg()));
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        SCOPED_TRACE(dark ? "dark" : "light");
        TestPalettes::ScopedAppPalette scoped(palette);
        ImageDocument *document = open(file, true);
        EditorWindowController *window = windowOf(document);
        ASSERT_TRUE(window);
        window->frame()->resize(1280, 800);
        show(window);
        turn();
        EXPECT_LT(window->canvasView()->zoom(), 0.3);
        const QImage grab = window->frame()->grab().toImage();
        expectFittedAndCentred(window, grab, palette);
        saveFrame(window->frame(), dark ? QStringLiteral("editor-photo-dark") : QStringLiteral("editor-photo-light"));
        document->close();
        turn();
    }
}

TEST_F(EditorScreenshots, AFrameWithTwoTabs)
{
    const QString harbour = writeFile(QStringLiteral("Harbour at dusk.jpg"), encoded(photo(1600, 1000), PictureType::jpeg()));
    const QString screenshot = writeFile(QStringLiteral("Screenshot 2026-03-14.png"),
                                         encoded(TestImages::asymmetric(900, 600), PictureType::png()));
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const bool dark = Palette::isDark(palette);
        SCOPED_TRACE(dark ? "dark" : "light");
        TestPalettes::ScopedAppPalette scoped(palette);
        EditorWindowController *first = windowOf(open(harbour, true));
        EditorWindowController *second = windowOf(open(screenshot, true));
        ASSERT_TRUE(first && second);
        show(second);
        ASSERT_EQ(first->frame(), second->frame());
        WindowFrame *frame = first->frame();
        frame->resize(1280, 800);
        turn();
        QTabBar *bar = frame->tabBar();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->tabText(0), QStringLiteral("Harbour at dusk.jpg"));
        EXPECT_EQ(bar->tabText(1), QStringLiteral("Screenshot 2026-03-14.png"));
        EXPECT_EQ(frame->windowHandle()->title(), QStringLiteral("Screenshot 2026-03-14.png"));
        saveFrame(frame, dark ? QStringLiteral("editor-two-tabs-dark") : QStringLiteral("editor-two-tabs-light"));
        for (Document *document : QList(controller->documents()))
            document->close();
        turn();
    }
}

TEST_F(EditorScreenshots, TheAdjustCardOverAPhoto)
{
    const QString file = writeFile(QStringLiteral("harbour.jpg"), encoded(photo(1600, 1000), PictureType::jpeg()));
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const QString look = Palette::isDark(palette) ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        TestPalettes::ScopedAppPalette scoped(palette);
        ImageDocument *document = open(file, true);
        EditorWindowController *window = windowOf(document);
        ASSERT_TRUE(window);
        window->frame()->resize(1280, 800);
        show(window);
        window->perform(QStringLiteral("showFilter"), [&] {
            QAction *action = ActionPayload::make(QStringLiteral("showFilter"), window);
            action->setData(rawValue(Adjustment::Kind::blur));
            return action;
        }());
        turn();
        ASSERT_TRUE(window->workbench()->findChild<AdjustCard *>());
        saveFrame(window->frame(), QStringLiteral("adjust-card-blur-") + look);
        window->workbench()->findChild<AdjustCard *>()->cancelButton()->click();
        selectRect(modelOf(window), QRectF(300, 200, 900, 500));
        window->perform(QStringLiteral("invertColors"));
        turn();
        AdjustCard *card = window->workbench()->findChild<AdjustCard *>();
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->selectionBox()->isVisible());
        saveFrame(window->frame(), QStringLiteral("adjust-card-invert-selection-") + look);
        card->cancelButton()->click();
        document->close();
        turn();
    }
}

TEST_F(EditorUnderX11, TheWindowIsSizedForAFullHDScreen)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1920, 1080));
    struct Case {
        QSize picture;
        QSize content;
    };
    const Case cases[] = {{{100, 100}, {1080, 720}}, {{4000, 3000}, {1728, 972}}, {{1000, 600}, {1410, 844}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.picture));
        EditorWindowController *window = untitledShown(c.picture);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->window()->size(), c.content);
        window->imageDocument()->close();
        turn();
    }
}

TEST_F(EditorUnderX11, ALargePhotoOnScreen)
{
    TestPalettes::ScopedAppPalette scoped(TestPalettes::light());
    const QString file = writeFile(QStringLiteral("landscape.jpg"), encoded(photo(4000, 3000), PictureType::jpeg()));
    ImageDocument *document = open(file, true);
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    show(window);
    turn();
    const QImage grab = window->frame()->grab().toImage();
    expectFittedAndCentred(window, grab, TestPalettes::light());
    saveFrame(window->frame(), QStringLiteral("editor-photo-x11"));
}

} // namespace
