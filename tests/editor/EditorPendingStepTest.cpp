// Viewer mode's step to a large JPEG that was not read ahead: the window shows the picture's quick
// copy as a picture still opening (the commands that read it off, the steps on) until the full
// layer replaces it; a further step calls the read off, a failed read brings back the picture from
// before, and a look or a picture of a file stepped away from never shows, whatever order they
// arrive in.
#include "HeldDecodesFixture.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "files/QuickCopy.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/StatusStrip.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/HeldDecodes.h"
#include "support/TestImages.h"
#include "viewer/FolderBrowser.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QWindow>

#include <cmath>

namespace {

class EditorPendingStep : public HeldDecodesFixture {
protected:
    void SetUp() override
    {
        HeldDecodesFixture::SetUp();
        heldDecodes().release();  // the first picture opens at once
        ToolSettings::shared()->setReadAhead(false);
        ToolSettings::shared()->setCacheBehind(false);
        ToolSettings::shared()->setStartInViewer(true);
    }
    // Photos of one colour each, in a folder of their own, the first shown in viewer mode once
    // the folder is listed; every full decode after that is held.
    EditorWindowController *viewerOn(const QStringList &names)
    {
        const QString folder = TestImages::freshFolder(QStringLiteral("step"));
        const QColor colours[] = {QColor(200, 40, 40), QColor(40, 180, 60), QColor(40, 60, 200), QColor(220, 200, 40)};
        for (int i = 0; i < names.size(); ++i) {
            QFile out(folder + QLatin1Char('/') + names[i]);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            bytes[names[i]] = encoded(TestImages::filled(2400, 1800, colours[i % 4]), PictureType::jpeg());
            out.write(bytes[names[i]]);
        }
        ImageDocument *document = open(folder + QLatin1Char('/') + names.first(), true);
        EditorWindowController *window = windowOf(document);
        if (!window)
            return nullptr;
        show(window);
        EXPECT_TRUE(window->status().viewing());
        EXPECT_TRUE(QTest::qWaitFor([window] { return window->browser().isListed(); }, 20000));
        // What the window is given, in order.
        FolderBrowser &browser = window->browser();
        auto look = browser.onLook;
        browser.onLook = [this, look](const PictureLook &l) {
            looks << l.url.fileName();
            look(l);
        };
        auto shown = browser.onShow;
        browser.onShow = [this, shown](const PictureFile &p) {
            pictures << p.url.fileName();
            shown(p);
        };
        // What the window shows right after it learns that a step's picture cannot be read.
        auto failed = browser.onFailed;
        browser.onFailed = [this, failed, window](const QUrl &url) {
            failed(url);
            const ImageDocument *document = documentOf(window);
            afterFailure << document->fileURL().fileName() + (document->hasPendingLayer() ? QStringLiteral(" pending") : QString());
        };
        heldDecodes().hold();
        return window;
    }
    static ImageDocument *documentOf(EditorWindowController *window)
    {
        return qobject_cast<ImageDocument *>(window->document());
    }
    // Waits until the document shows the look of `name`.
    static bool looksAt(EditorWindowController *window, const QString &name)
    {
        return QTest::qWaitFor(
            [&] {
                const ImageDocument *document = documentOf(window);
                return document && document->showsLook() && document->fileURL().fileName() == name;
            },
            20000);
    }
    // Waits until the document shows the picture of `name` with its full layer.
    static bool showsPicture(EditorWindowController *window, const QString &name)
    {
        return QTest::qWaitFor(
            [&] {
                const ImageDocument *document = documentOf(window);
                return document && !document->hasPendingLayer() && document->fileURL().fileName() == name;
            },
            20000);
    }
    // The colour in the middle of what the document shows as its layer (the look's own
    // pixels while it is pending).
    static QColor shownColour(EditorWindowController *window)
    {
        const CanvasModel &model = *documentOf(window)->canvas();
        const QImage image = model.layers.front()->renderedImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    static bool near(QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
    }
    static bool enabled(EditorWindowController *window, const QString &selector)
    {
        return HeldDecodesFixture::enabled(window, documentOf(window), selector);
    }

    QStringList looks;
    QStringList pictures;
    QStringList afterFailure;
    QHash<QString, QByteArray> bytes;
};

TEST_F(EditorPendingStep, AStepShowsTheQuickCopyWithTheCommandsThatReadItOffUntilTheLayerReplacesIt)
{
    EditorWindowController *window = viewerOn({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    ASSERT_TRUE(window);
    const QColor green(40, 180, 60);
    window->browse(1);
    ASSERT_TRUE(looksAt(window, QStringLiteral("b.jpg")));
    ImageDocument *document = documentOf(window);
    const CanvasModel &model = *document->canvas();
    EXPECT_TRUE(model.layerPending());
    EXPECT_EQ(QSize(model.width, model.height), QSize(2400, 1800)) << "the copy stands in at the picture's size";
    EXPECT_EQ(model.layers.front()->size(), QSize(1200, 900)) << "drawn scaled, not enlarged into a bitmap";
    EXPECT_TRUE(near(shownColour(window), green));
    EXPECT_TRUE(window->frame()->windowHandle()->title().contains(QStringLiteral("b.jpg")));
    EXPECT_TRUE(document->metadata()->isReading());
    EXPECT_TRUE(document->metadata()->facts().contains(PictureFact{QStringLiteral("Stored size"), QStringLiteral("2400 \u00D7 1800 px")}));
    const auto *strip = window->window()->findChild<StatusStrip *>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->openingLabel()->isVisibleTo(strip));
    EXPECT_LT(window->canvasView()->zoom(), 1.0) << "fitted to the window";
    saveShot(window, QStringLiteral("viewer-step-still-opening"));

    // What reads the picture waits; the view and the steps stay.
    const char *const waiting[] = {"copy", "selectAll", "rotateCW", "invertColors", "newLayer", "exportImage",
                                   "saveDocument", "saveDocumentAs", "toggleViewer"};
    for (const char *selector : waiting)
        EXPECT_FALSE(enabled(window, QString::fromLatin1(selector))) << selector << " while opening";
    for (const char *selector : {"nextPicture", "previousPicture", "zoomIn", "showMetadata"})
        EXPECT_TRUE(enabled(window, QString::fromLatin1(selector))) << selector << " while opening";

    heldDecodes().release();
    ASSERT_TRUE(showsPicture(window, QStringLiteral("b.jpg")));
    turn();
    const CanvasModel &full = *document->canvas();
    ASSERT_EQ(full.layers.size(), 1u);
    EXPECT_EQ(full.layers.front()->backing().size(), QSize(2400, 1800)) << "the layer is the full decode";
    EXPECT_TRUE(near(shownColour(window), green));
    EXPECT_FALSE(document->metadata()->isReading());
    EXPECT_FALSE(document->isDocumentEdited());
    for (const char *selector : waiting)
        EXPECT_TRUE(enabled(window, QString::fromLatin1(selector))) << selector << " once the layer is there";
    saveShot(window, QStringLiteral("viewer-step-opened"));
    EXPECT_EQ(looks, QStringList{QStringLiteral("b.jpg")});
    EXPECT_EQ(pictures, QStringList{QStringLiteral("b.jpg")});
}

TEST_F(EditorPendingStep, AFurtherStepAFailureOrLateArrivalsNeverShowAPictureNoLongerAskedFor)
{
    enum class Then { stepAgain, failure, lateLookAndPicture };
    const QString a = QStringLiteral("a.jpg"), b = QStringLiteral("b.jpg"), c = QStringLiteral("c.jpg");
    struct Case {
        const char *name;
        QStringList names;
        Then then;
        QString shownAtTheEnd;
        bool lookOfB;
        int calledOff;
    };
    const Case cases[] = {
        // The step to c calls b's decode off; c's look and picture follow.
        {"a step while the look shows", {a, b, c}, Then::stepAgain, c, true, 1},
        // b cannot be read: a comes back at once, b leaves the list and the browser shows a.
        {"a failed full decode", {a, b}, Then::failure, a, true, 0},
        // b's copy is made after the step to c, and b's decode ends anyway: neither shows.
        {"b's look and picture after the step to c", {a, b, c}, Then::lateLookAndPicture, c, false, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        looks.clear();
        pictures.clear();
        afterFailure.clear();
        EditorWindowController *window = viewerOn(k.names);
        ASSERT_TRUE(window);
        const int calledOffBefore = heldDecodes().calledOffCount();
        switch (k.then) {
        case Then::stepAgain:
            window->browse(1);
            ASSERT_TRUE(looksAt(window, b));
            window->browse(1);
            ASSERT_TRUE(looksAt(window, c)) << "the step is not held up by b's decode";
            heldDecodes().release();
            break;
        case Then::failure:
            heldDecodes().failFor(bytes.value(b));
            window->browse(1);
            ASSERT_TRUE(looksAt(window, b));
            heldDecodes().release();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !afterFailure.isEmpty(); }, 20000));
            EXPECT_EQ(afterFailure, QStringList{a}) << "the picture from before is back, not pending";
            break;
        case Then::lateLookAndPicture:
            heldDecodes().hold(true);
            heldDecodes().finishCalledOff();
            window->browse(1);
            ASSERT_TRUE(QTest::qWaitFor([] { return heldDecodes().heldCount() == 1; }, 20000));
            window->browse(1);
            // b's copy is made and handed over while c is the target.
            heldDecodes().releaseCopies();
            QTest::qWait(200);
            heldDecodes().release();
            break;
        }
        ASSERT_TRUE(showsPicture(window, k.shownAtTheEnd));
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(window->browser().waitUntilIdle(20000));
            turn();
        }
        ImageDocument *document = documentOf(window);
        EXPECT_EQ(document->fileURL().fileName(), k.shownAtTheEnd);
        EXPECT_FALSE(document->hasPendingLayer());
        EXPECT_FALSE(document->metadata()->isReading());
        EXPECT_TRUE(window->frame()->windowHandle()->title().contains(k.shownAtTheEnd));
        const QColor expected = k.shownAtTheEnd == a ? QColor(200, 40, 40) : QColor(40, 60, 200);
        EXPECT_TRUE(near(shownColour(window), expected)) << shownColour(window).name().toStdString();
        EXPECT_EQ(looks.contains(b), k.lookOfB) << looks.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(pictures.contains(b)) << "b's picture never shows";
        EXPECT_EQ(heldDecodes().calledOffCount() - calledOffBefore, k.calledOff);
        if (k.then == Then::failure) {
            const QStringList listed = [&] {
                QStringList names;
                for (const QUrl &url : window->browser().files())
                    names << url.fileName();
                return names;
            }();
            EXPECT_EQ(listed, QStringList{a});
        }
        heldDecodes().release();
        document->close();
        turn();
    }
}

} // namespace
