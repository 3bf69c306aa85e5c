// What the panel shows of real files: sizes turned by their orientation, captions, files that
// are no pictures, layer packages, results that come too late, and which URLs it takes.
#include "PreviewFixture.h"

#include "files/KVPFile.h"
#include "model/CanvasSnapshot.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "viewer/preview/PreviewCaption.h"
#include "viewer/preview/PreviewImageView.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewSpinner.h"
#include "viewer/preview/PreviewView.h"

#include <QAccessible>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

using PreviewContent = PreviewFixture;

// Needs a current model, so a panel must be open. The tests call this anew at each use instead of
// keeping the reference, because another show or a close can change which model is current.
PreviewModel &model()
{
    return *PreviewPanel::currentModel();
}

} // namespace

TEST_F(PreviewContent, APhotoTurnedByItsOrientationShowsUprightAtItsTurnedSize)
{
    const QString file = picture(QStringLiteral("turned.jpg"), 4000, 3000, 6);
    PreviewPanel::show(urls({file}), QPointF(100, 100));
    ASSERT_TRUE(PreviewPanel::current());
    // Checked before settle: the size must be known as soon as show returns. Orientation 6 is a
    // quarter turn, so the stored 4000 × 3000 is reported as 3000 × 4000, in the caption too.
    EXPECT_EQ(model().pixels(), QSizeF(3000, 4000));
    EXPECT_TRUE(model().caption().endsWith(QStringLiteral("3000 × 4000")));
    EXPECT_EQ(PreviewPanel::current()->size(), QSize(384, 538));
    // Until the thumbnail comes: the spinner.
    EXPECT_EQ(PreviewPanel::current()->view()->shownMedia(), PreviewPanel::current()->view()->spinner()->parentWidget());
    settle();
    const QImage image = model().image();
    ASSERT_FALSE(image.isNull());
    // The pixels must be turned as well as the reported size, since a thumbnail left as stored
    // would be wider than it is high. Its longer side may lie anywhere from 480 up to the model's
    // maximum.
    EXPECT_GT(image.height(), image.width());
    EXPECT_LE(std::max(image.width(), image.height()), PreviewModel::maximumThumbnailPixels());
    EXPECT_GE(std::max(image.width(), image.height()), 480);
    EXPECT_EQ(PreviewPanel::current()->view()->shownMedia(), static_cast<QWidget *>(PreviewPanel::current()->view()->imageView()));
    EXPECT_TRUE(PreviewPanel::current()->view()->openButton()->isEnabled());
}

TEST_F(PreviewContent, TheCaptionNamesTheFileItsPlaceAmongSeveralAndItsSize)
{
    QStringList files;
    for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
        files.append(picture(QString::fromLatin1(name), 40, 30));
    PreviewPanel::show(urls(files), QPointF(100, 100));
    // Two steps take the index from 0 to 2, which the caption counts from one as 3 of 5.
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    EXPECT_EQ(model().caption(), QStringLiteral("c.png · 3 of 5 · 40 × 30"));
    EXPECT_EQ(PreviewPanel::current()->view()->caption()->text(), model().caption());
    EXPECT_EQ(beeps->count(), 0);

    // With a single file the place drops out of the caption, and a step either way has nowhere to
    // go: each of the two beeps, so the count goes from 0 to 2 while the index stays 0.
    PreviewPanel::show(urls({files.first()}), QPointF(100, 100));
    EXPECT_EQ(model().caption(), QStringLiteral("a.png · 40 × 30"));
    PreviewPanel::handleKey(PreviewPanel::Step{-1});
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    EXPECT_EQ(beeps->count(), 2);
    EXPECT_EQ(model().index(), 0);
}

TEST_F(PreviewContent, AFileThatIsNoPictureSaysSoAtOnceAndReturnBeeps)
{
    PreviewPanel::show(urls({textFile(QStringLiteral("notes.txt"))}), QPointF(100, 100));
    PreviewView *view = PreviewPanel::current()->view();
    // Nothing has been settled yet, so the verdict must be there when show returns.
    EXPECT_EQ(model().problem(), PreviewModel::notAPicture);
    EXPECT_EQ(view->shownMedia(), view->problemView());
    EXPECT_EQ(view->problemText()->text(), QStringLiteral("Not a picture Kolvane can show"));
    EXPECT_FALSE(view->openButton()->isEnabled());
    EXPECT_EQ(PreviewPanel::current()->size(), QSize(320, 254));
    // After settling, no late result may have put an image behind the message.
    settle();
    EXPECT_TRUE(model().image().isNull());
    // Open on a file with a problem must beep once, never reach the shell's openURLs, and keep the
    // panel up.
    PreviewPanel::handleKey(PreviewPanel::Open{});
    EXPECT_EQ(beeps->count(), 1);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(PreviewPanel::current());
    EXPECT_TRUE(PreviewPanel::current()->isVisible());
}

// The first file's thumbnail is still being made when the user steps on: the next file shows,
// and the first one's thumbnail, arriving later, is dropped.
TEST_F(PreviewContent, AThumbnailThatComesAfterAStepIsDropped)
{
    // The large file keeps its worker busy while the step follows at once, with no settle between.
    // The sizes tell the two results apart: a 3:2 thumbnail of 6000 × 4000 could not measure 40 ×
    // 30.
    const QStringList files{picture(QStringLiteral("large.jpg"), 6000, 4000), picture(QStringLiteral("small.png"), 40, 30)};
    PreviewPanel::show(urls(files), QPointF(100, 100));
    PreviewPanel::handleKey(PreviewPanel::Step{1});
    settle();
    EXPECT_EQ(model().index(), 1);
    EXPECT_EQ(model().pixels(), QSizeF(40, 30));
    // A picture this small is not enlarged: its thumbnail has the file's own size.
    EXPECT_EQ(model().image().size(), QSize(40, 30));
    EXPECT_FALSE(model().problem());
}

TEST_F(PreviewContent, OnlyTheFirst500FileURLsAreTaken)
{
    QList<QUrl> list = urls({picture(QStringLiteral("first.png"), 40, 30)});
    // One real file and 599 paths that were never created make 600 URLs. The missing ones count as
    // well, so the model holds first.png and missing-1 to missing-499, and the caption says 1 of
    // 500.
    for (int i = 1; i < 600; ++i)
        list.append(QUrl::fromLocalFile(path(QStringLiteral("missing-%1.png").arg(i))));
    PreviewPanel::show(list, QPointF(100, 100));
    ASSERT_TRUE(PreviewPanel::current());
    EXPECT_EQ(model().files(), list.mid(0, 500));
    EXPECT_EQ(model().caption(), QStringLiteral("first.png · 1 of 500 · 40 × 30"));
}

TEST_F(PreviewContent, WebURLsAreLeftOutAndAloneTheyLeaveAnOpenPanelAlone)
{
    const QString a = picture(QStringLiteral("a.png"), 40, 30);
    const QString b = picture(QStringLiteral("b.png"), 40, 30);
    const QUrl web(QStringLiteral("https://example.org/picture.png"));
    PreviewPanel::show({web}, QPointF(100, 100));
    EXPECT_FALSE(PreviewPanel::current());

    // Web and ftp URLs are mixed in between the files to show that the local ones keep their order
    // once the others are dropped.
    PreviewPanel::show({web, QUrl::fromLocalFile(a), QUrl(QStringLiteral("ftp://example.org/x.png")), QUrl::fromLocalFile(b)},
                       QPointF(100, 100));
    PreviewPanel *panel = PreviewPanel::current();
    ASSERT_TRUE(panel);
    EXPECT_EQ(model().files(), urls({a, b}));

    PreviewPanel::show({web}, QPointF(500, 500));
    EXPECT_EQ(PreviewPanel::current(), panel);
    // The panel opened for (100, 100) sits 14 further along both axes. Had the last call been
    // acted on, its point (500, 500) would have moved it.
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(114, 114));
}

// The program's own layer package is a picture it shows: its size and its active frame come
// from the package, read on a worker, and Return opens it.
TEST_F(PreviewContent, ALayerPackageShowsItsPictureAndOpens)
{
    const QImage picture = TestImages::asymmetric(64, 48);
    const Result<QByteArray> bytes = KVPFile::write(CanvasSnapshot::fromImages({TimedImage{picture, 0.1}}, 0), std::nullopt);
    ASSERT_TRUE(bytes);
    const QString file = path(QStringLiteral("layers.kvp"));
    {
        // The block ends the file's life before the panel is shown, which closes it and flushes
        // its bytes to disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*bytes);
    }
    PreviewPanel::show(urls({file}), QPointF(100, 100));
    // Until the worker has read the package, the panel has the same 320 × 254 as for a file that
    // is no picture, but reports no problem. Once the 64 × 48 is known, it shrinks to 260 × 178.
    EXPECT_FALSE(model().problem());
    EXPECT_EQ(PreviewPanel::current()->size(), QSize(320, 254));
    settle();
    EXPECT_EQ(model().pixels(), QSizeF(64, 48));
    EXPECT_TRUE(TestImages::imagesNear(model().image(), picture, 1));
    EXPECT_EQ(PreviewPanel::current()->size(), QSize(260, 178));
    PreviewPanel::handleKey(PreviewPanel::Open{});
    EXPECT_EQ(beeps->count(), 0);
    // The whole record is compared, so a second open or an extra URL would fail the test too.
    EXPECT_EQ(opened, QList<QList<QUrl>>{urls({file})});
}

TEST_F(PreviewContent, ADamagedLayerPackageIsNoPicture)
{
    const QString file = path(QStringLiteral("damaged.kvp"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Only the first eight bytes are those of a binary property list; plain text follows.
        // Because a package is read on a worker, the problem is looked at after settle, whereas
        // for the text file it is there at once.
        out.write("bplist00 but nothing after it");
    }
    PreviewPanel::show(urls({file}), QPointF(100, 100));
    settle();
    EXPECT_EQ(model().problem(), PreviewModel::notAPicture);
    EXPECT_TRUE(model().image().isNull());
}

// What a screen reader is told of the panel: the caption as text, whole, and a name for every
// button and control.
TEST_F(PreviewContent, TheCaptionAndEveryControlHaveAccessibleNames)
{
    const QString file = picture(QStringLiteral("a b.png"), 60, 30);
    PreviewPanel::show(urls({file, picture(QStringLiteral("c.png"), 10, 10)}), QPointF(100, 100));
    PreviewView *view = PreviewPanel::current()->view();
    QAccessibleInterface *caption = QAccessible::queryAccessibleInterface(view->caption());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->role(), QAccessible::StaticText);
    // The name must be the full caption, even where the text drawn in the panel is shortened to
    // fit.
    EXPECT_EQ(caption->text(QAccessible::Name), QStringLiteral("a b.png · 1 of 2 · 60 × 30"));
    const struct {
        QWidget *widget;
        const char *name;
    } controls[] = {{view->openButton(), "Open in Kolvane"}, {view->closeButton(), "Close"}};
    for (const auto &c : controls) {
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromLatin1(c.name));
    }
}

// Too long for its room, the caption shortens the file's name and keeps the separator and what
// follows it whole; with no room even for that, the whole text is shortened.
TEST(PreviewCaptionText, TheNameIsShortenedAndItsPlaceAndSizeStayWhole)
{
    PreviewCaption caption;
    const QString rest = QStringLiteral(" · 3 of 5 · 60 × 30");
    caption.setText(QStringLiteral("a rather long name of a picture.png") + rest);
    // Widths are measured in the caption's own font, so the cases below hold whatever font the
    // machine supplies.
    const QFontMetrics metrics = caption.fontMetrics();
    const int whole = metrics.horizontalAdvance(caption.text());
    const int restWidth = metrics.horizontalAdvance(rest);
    const struct {
        int width;
        bool nameShortened;
        bool restWhole;
    } cases[] = {{whole + 10, false, true},
                 {restWidth + metrics.horizontalAdvance(QStringLiteral("a rather…png")), true, true},
                 {restWidth / 2, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The caption is never shown here, so shownText has to follow the width set by resize
        // alone.
        caption.resize(c.width, caption.sizeHint().height());
        const QString shown = caption.shownText();
        // U+2026 is the ellipsis, and neither the name nor the rest contains one, so finding it
        // means that something was cut.
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.nameShortened) << shown.toStdString();
        EXPECT_EQ(shown.endsWith(rest), c.restWhole) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
    }
}
