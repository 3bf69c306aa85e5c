// The export sheet over a photo on a real X server, light and dark: for JPEG (quality, the
// well, the metadata pop-up), a three-frame GIF (the frames box), PNG without transparency and
// BMP. Every text fits its control; the screen is saved when KOLVANE_SCREENSHOTS names a folder.
#include "EditorFixture.h"
#include "SheetInput.h"

#include "controls/NumberField.h"
#include "export/ExportSheet.h"
#include "export/ExportSheetWindow.h"
#include "export/ExportState.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "panels/StatusStrip.h"
#include "panels/Workbench.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>

using namespace SheetInput;

namespace {

// The base fixture brings up the editor, and SetUp adds the export sheet on top, so the strip's
// export button has a sheet to open.
class ExportSheetUnderX11 : public EditorUnderX11 {
protected:
    void SetUp() override
    {
        EditorUnderX11::SetUp();
        // A skip raised inside the base's SetUp returns from that function alone, so this override
        // runs on. Asking IsSkipped() keeps the sheet from being installed over a fixture that was
        // not set up.
        if (!IsSkipped())
            ExportSheet::install();
    }
};

// The gradient is painted over the whole image first, because a new QImage starts with undefined
// pixels. The hill is an ellipse centred below the lower edge: at 1200 × 800 its centre is (360,
// 880) with radii 600 and 360, so its top is at y = 520. Both fills are opaque, so no pixel is
// see-through.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(47, 111, 237));
    sky.setColorAt(1, QColor(242, 140, 40));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(30, 50, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.3, height * 1.1), width * 0.5, height * 0.45);
    return image;
}

// One title is enough for the picture to count as having metadata, which the sheet needs to show
// the metadata pop-up instead of a note.
std::optional<ImageMetadata> someMetadata()
{
    return ImageMetadata::fromXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Hills</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>");
}

// Texts that do not fit their control, by the control's own measure.
QStringList clippedTexts(const ExportSheet &sheet)
{
    QStringList clipped;
    for (QWidget *widget : sheet.findChildren<QWidget *>()) {
        // Rows that the current format hides are skipped, since their geometry is not kept up to
        // date. Visibility is asked relative to the sheet, so the answer does not depend on the
        // window being shown.
        if (!widget->isVisibleTo(&sheet))
            continue;
        auto *label = qobject_cast<QLabel *>(widget);
        const bool wraps = label && label->wordWrap();
        // A wrapping label can be wide enough and still lose its last line, so its height is
        // compared with the height it needs at its present width. Other controls must reach their
        // minimum size hint in both directions.
        const bool fits = wraps ? widget->height() >= widget->heightForWidth(widget->width())
                                : widget->width() >= widget->minimumSizeHint().width()
                                      && widget->height() >= widget->minimumSizeHint().height();
        // The measure is taken for every visible widget but counts for labels, buttons and
        // pop-ups. Buttons and pop-ups are reported by class name alone.
        if ((label || qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)) && !fits)
            clipped.append(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
                           + (label ? label->text() : QString()));
        // QRect::bottomRight() is the last pixel inside the widget, so a control flush with the
        // sheet's edge still passes.
        if (!sheet.rect().contains(widget->mapTo(&sheet, widget->rect().bottomRight())))
            clipped.append(QStringLiteral("outside the sheet: ") + widget->metaObject()->className());
    }
    return clipped;
}

} // namespace

TEST_F(ExportSheetUnderX11, TheSheetOverAPhoto)
{
    // The window function makes a fresh document on each call, so the light and the dark pass
    // share no picture. The set function then works on the open sheet, before anything is
    // measured.
    struct Case {
        const char *name;
        std::function<EditorWindowController *()> window;
        std::function<void(ExportSheet &)> set;
    };
    const Case cases[] = {
        {"jpeg",
         [this] {
             EditorWindowController *w = openShown(QStringLiteral("hills.jpg"), photo(1600, 1000), PictureType::jpeg());
             // The metadata has to be there before the sheet opens over the document.
             w->imageDocument()->metadata()->apply(someMetadata(), QStringLiteral("Edit Metadata"));
             return w;
         },
         [](ExportSheet &) {}},
        {"gif-three-frames",
         [this] {
             EditorWindowController *w = pictureShown(photo(1200, 800));
             // The picture starts with one frame, so two additions make three.
             modelOf(w).addFrame(true);
             modelOf(w).addFrame(true);
             return w;
         },
         [](ExportSheet &) {}},
        {"png-without-transparency", [this] { return pictureShown(photo(1200, 800)); },
         [](ExportSheet &sheet) { clickBox(sheet.keepTransparencyBox()); }},
        {"bmp", [this] { return pictureShown(photo(1200, 800)); },
         [](ExportSheet &sheet) { choose(sheet.typeMenu(), QStringLiteral("BMP")); }},
        // A width typed and left with Tab: the height, the percentage and the footer follow.
        {"width-after-tab", [this] { return pictureShown(photo(1200, 800)); },
         [](ExportSheet &sheet) {
             // 300 is a quarter of 1200, so the height goes from 800 to 200 and the percentage to
             // 25.
             typeInto(sheet.widthField(), QStringLiteral("300"));
             QTest::keyClick(sheet.widthField(), Qt::Key_Tab);
             EXPECT_EQ(sheet.heightField()->text(), QStringLiteral("200"));
             EXPECT_EQ(sheet.percentField()->text(), QStringLiteral("25"));
         }},
    };
    // Without the variable the folder is empty: every check still runs and no file is written.
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    // The ratio goes into the file names as a whole number, so 1.5 gives "2x".
    const int scale = int(std::lround(qApp->devicePixelRatio()));
    for (const bool dark : {false, true}) {
        // The palette object lives for one pass of the outer loop, so each window and sheet of
        // that pass is created and closed under it.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (dark ? ", dark" : ", light"));
            EditorWindowController *window = c.window();
            ASSERT_TRUE(window);
            window->frame()->raise();
            window->frame()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window->frame()));
            auto *strip = qobject_cast<StatusStrip *>(window->workbench()->statusStrip());
            ASSERT_TRUE(strip);
            QTest::mouseClick(strip->exportButton(), Qt::LeftButton);
            // The sheet is looked up right after the click, so the click has to create it before
            // returning.
            ExportSheetWindow *sheetWindow = window->window()->findChild<ExportSheetWindow *>();
            ASSERT_TRUE(sheetWindow);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sheetWindow));
            c.set(*sheetWindow->sheet());
            // The footer's text changes when the estimate arrives, so measuring earlier would
            // check a text that is about to be replaced.
            ASSERT_TRUE(waitUntil([&] { return sheetWindow->state()->estimatedBytes().has_value(); }, 30000));
            // The window takes its new height some time after the rows change. Until then the
            // controls may still lie in the old layout.
            ASSERT_TRUE(waitUntil([&] { return sheetWindow->height() == sheetWindow->sheet()->sizeHint().height(); }));
            waitFor(300);  // the X server has drawn it

            EXPECT_EQ(clippedTexts(*sheetWindow->sheet()), QStringList());
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                const QRect area = window->frame()->frameGeometry().united(sheetWindow->frameGeometry());
                // Window 0 is the whole screen, so this shot holds what the X server shows, with
                // the window frames and the sheet over its parent. The grab() further down renders
                // the sheet by itself.
                const QPixmap shot = window->frame()->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
                shot.save(QDir(folder).filePath(QStringLiteral("export-sheet-%1-%2@%3x.png")
                                                    .arg(QString::fromLatin1(c.name), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                    .arg(scale)));
                sheetWindow->grab().save(QDir(folder).filePath(QStringLiteral("export-sheet-%1-%2-alone@%3x.png")
                                                                   .arg(QString::fromLatin1(c.name), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                                   .arg(scale)));
            }
            // The sheet goes before its document. The turn after each step lets deferred work
            // finish before the next window opens.
            sheetWindow->sheet()->cancel();
            turn();
            window->imageDocument()->close();
            turn();
        }
    }
}
