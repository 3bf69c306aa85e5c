// The stamp commands on a real window: choosing, saving what is selected, importing a file.
#include "EditorCommandFixture.h"

#include "documents/PanelFallbacks.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "objects/StampStore.h"
#include "platform/codec/PictureDecoder.h"
#include "support/TestImages.h"

#include <QFile>
#include <QTest>

namespace {

using EditorStampCommands = EditorCommandFixture;

// Open panels that answer with a file and remember how they were set up.
struct ImportPanels {
    // The maker lambda keeps the address of this object and a copy of the answer, so an
    // ImportPanels has to stay where it was built for as long as the guard can call it. It builds
    // a new panel at each call.
    explicit ImportPanels(std::optional<QUrl> answer)
        : guard(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [this, answer]() -> QObject * {
              // A URL becomes a list of one file; no URL is passed on as no list at all, which is
              // how a test plays a cancelled panel.
              auto *panel = new RecordingPanel(answer ? std::optional<QList<QUrl>>({*answer}) : std::nullopt);
              panel->script = this;
              return panel;
          })
    {
    }
    // Copies the panel's setup at the moment it is run, when the command has finished configuring
    // it, and then lets the scripted base class give the answer. The copies live in the enclosing
    // ImportPanels, so a test never has to reach the panel itself.
    struct RecordingPanel : ScriptedOpenPanel {
        using ScriptedOpenPanel::ScriptedOpenPanel;
        bool run() override
        {
            script->types = allowedContentTypes();
            script->message = message();
            script->window = window();
            script->multiple = allowsMultipleSelection();
            ++script->runs;
            return ScriptedOpenPanel::run();
        }
        // Set by the maker before the panel is handed out; run() follows it without a check.
        ImportPanels *script = nullptr;
    };
    QStringList types;
    QString message;
    QWidget *window = nullptr;
    // Starts as true so that a test expecting false passes only if a panel really ran and reported
    // it.
    bool multiple = true;
    int runs = 0;
    // Stays the last member: members are built in order and destroyed in reverse, so the fields
    // the panels write to exist before the maker is handed over and outlive the guard.
    PanelMakerGuard guard;
};

// A triangle inside the unit square. The result is dereferenced unchecked, which relies on
// fromPath accepting this closed path.
StampArt outlineStamp()
{
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(1, 0);
    triangle.lineTo(0.5, 1);
    triangle.closeSubpath();
    return *StampArt::fromPath(triangle);
}

TEST_F(EditorStampCommands, ChoosingAStampTakesTheStampToolUnlessAStampObjectIsEdited)
{
    const StampArt art = outlineStamp();
    settings().setTool(Tool::brush);
    // The stamp travels as the item's represented object, the third argument; the second is the
    // tag, which this command is not given.
    run("chooseStamp", std::nullopt, QVariant::fromValue(art));
    EXPECT_EQ(settings().tool(), Tool::stamp);
    EXPECT_EQ(settings().stamp(), art);

    // While a stamp object is being edited the tool stays and only the stamp changes (the canvas
    // restyles that object).
    settings().setTool(Tool::move);
    settings().setObjectKind(Tool::stamp);
    const StampArt other = *StampArt::fromPicture(TestImages::filled(8, 4, Qt::red));
    run("chooseStamp", std::nullopt, QVariant::fromValue(other));
    EXPECT_EQ(settings().tool(), Tool::move);
    EXPECT_EQ(settings().stamp(), other);

    // The variant holds a string where a StampArt is expected, so the stamp chosen just before has
    // to survive.
    run("chooseStamp", std::nullopt, QStringLiteral("star"));
    EXPECT_EQ(settings().stamp(), other) << "text is no stamp";
}

TEST_F(EditorStampCommands, NothingSelectedShowsItsSheetOnTheWindow)
{
    for (const char *selector : {"saveStampShape", "saveStampPicture"}) {
        ScriptedPrompter prompter;
        // The answer is queued before the command runs, because the alert is already recorded when
        // run() returns. Index 0 fits the single OK button.
        prompter.answer(0);
        run(selector);
        ASSERT_EQ(prompter.alerts().size(), 1) << selector;
        const Alert &alert = prompter.alerts().first();
        EXPECT_EQ(alert.message, QStringLiteral("Nothing is selected."));
        EXPECT_EQ(alert.informativeText,
                  QStringLiteral("Select part of the picture, or pick text and shapes with the Move tool, and try again."));
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(alert.window, window->window());
    }
    EXPECT_TRUE(StampStore::shared().customs().isEmpty());
}

TEST_F(EditorStampCommands, APictureStampOfSelectedObjectsIsTheObjectsRendered)
{
    // Blue pixels under a red box object: with the object selected and no pixels, the stamp is
    // the object alone.
    model().activeLayer().backingForWriting().fill(QColor(0, 0, 255));
    // The fill went straight into the backing, so the layer is told separately that its pixels are
    // different.
    model().activeLayer().pixelsDidChange();
    const MarkObject box = addBox(QRectF(100, 100, 60, 30), Qt::red);
    model().selectObjects({box.id});
    run("saveStampPicture");
    ASSERT_EQ(StampStore::shared().customs().size(), 1);
    const StampArt &art = StampStore::shared().customs().first().art;
    // A stamp made from a path need not carry a picture, so this is asserted before the
    // dereference below.
    ASSERT_TRUE(art.picture);
    // The stamp holds encoded bytes, so they are decoded to compare pixels. The 60 by 30 box gives
    // a 60 by 30 image, and (30, 15) is its middle, well away from any softened edge.
    const Result<DecodedPicture> decoded = decodePicture(*art.picture);
    ASSERT_TRUE(decoded);
    const QImage image = decoded->frames.first().image;
    EXPECT_EQ(image.size(), QSize(60, 30));
    EXPECT_EQ(TestImages::pixel(image, 30, 15), QColor(255, 0, 0));
    EXPECT_EQ(settings().stamp(), art) << "the new stamp becomes the current one";
    EXPECT_EQ(status().note(), QStringLiteral("Saved to My Stamps"));
}

TEST_F(EditorStampCommands, TheSameStampTwiceIsStoredOnceAndStillNoted)
{
    QPainterPath square;
    square.addRect(50, 50, 100, 80);
    model().selection = Selection::fromPath(square, false, 400, 300);
    run("saveStampShape");
    // Clears the note of the first save; otherwise the last check would pass even if the second
    // save said nothing.
    status().setNote(std::nullopt);
    // Taken between the two saves. Comparing names as well as the count also catches a second save
    // that replaces the file under another name.
    const QStringList files = QDir(StampStore::defaultFolder()).entryList(QDir::Files);
    run("saveStampShape");
    EXPECT_EQ(StampStore::shared().customs().size(), 1);
    EXPECT_EQ(QDir(StampStore::defaultFolder()).entryList(QDir::Files), files);
    EXPECT_EQ(files.size(), 1);
    EXPECT_EQ(status().note(), QStringLiteral("Saved to My Stamps"));
}

TEST_F(EditorStampCommands, AStampObjectBeingEditedKeepsTheCurrentStamp)
{
    const StampArt before = settings().stamp();
    // Marks a stamp object as being edited. The save still adds to the store, but the current
    // stamp is left alone, because changing it would restyle that object.
    settings().setObjectKind(Tool::stamp);
    QPainterPath square;
    square.addRect(50, 50, 100, 80);
    model().selection = Selection::fromPath(square, false, 400, 300);
    run("saveStampShape");
    EXPECT_EQ(StampStore::shared().customs().size(), 1);
    EXPECT_EQ(settings().stamp(), before);
}

TEST_F(EditorStampCommands, AStampThatCannotBeWrittenIsASheetOnTheWindow)
{
    // The stamps folder's place is taken by a file.
    const QString folder = StampStore::defaultFolder();
    // Creates only the parent folders, so that a plain file can then be opened at the stamps
    // folder's own path. With that file there, the folder cannot be created.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QPainterPath square;
    square.addRect(50, 50, 100, 80);
    model().selection = Selection::fromPath(square, false, 400, 300);
    ScriptedPrompter prompter;
    prompter.answer(0);
    run("saveStampShape");
    ASSERT_EQ(prompter.alerts().size(), 1);
    // The wording is left open; the sheet only has to say something.
    EXPECT_FALSE(prompter.alerts().first().message.isEmpty());
    EXPECT_EQ(prompter.alerts().first().window, window->window());
    // The note announces a successful save, so a failed one must leave it unset.
    EXPECT_FALSE(status().note());
}

TEST_F(EditorStampCommands, ImportingAPictureFileMakesAPictureStamp)
{
    // Twice as large as the stamp that comes out: 2048 × 1024 is stored as 1024 × 512, and the
    // aspect stays 2048 / 1024 = 2.
    const QString file = writeFile(QStringLiteral("logo.png"), encoded(TestImages::filled(2048, 1024, Qt::green), QStringLiteral("public.png")));
    ImportPanels panels(QUrl::fromLocalFile(file));
    run("importStamp");
    EXPECT_EQ(panels.runs, 1);
    EXPECT_EQ(panels.types, QStringList{QStringLiteral("public.image")}) << "only pictures";
    EXPECT_EQ(panels.message, QStringLiteral("Choose a small picture, best with a see-through background."));
    EXPECT_EQ(panels.window, window->window());
    EXPECT_FALSE(panels.multiple);
    ASSERT_EQ(StampStore::shared().customs().size(), 1);
    const StampArt &art = StampStore::shared().customs().first().art;
    EXPECT_EQ(art.aspect, 2);
    EXPECT_EQ(decodePicture(*art.picture)->frames.first().image.size(), QSize(1024, 512));
    EXPECT_EQ(settings().stamp(), art);

    // What "only pictures" offers: the picture types of our table, not packages or videos.
    const QString filter = FilePanel::nameFilter(QStringLiteral("public.image"));
    for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.heic", "*.tiff", "*.gif", "*.webp", "*.dng"})
        EXPECT_TRUE(filter.contains(QString::fromLatin1(pattern))) << pattern;
    // "(*)" would be a filter that lets every file through.
    for (const char *pattern : {"*.kvp", "*.mp4", "*.mov", "(*)"})
        EXPECT_FALSE(filter.contains(QString::fromLatin1(pattern))) << pattern;
}

TEST_F(EditorStampCommands, WithTheDecodeOnAWorkerTheImportedStampComesOnALaterTurn)
{
    controller->setReadsInBackground(true);
    const QString file = writeFile(QStringLiteral("logo.png"), encoded(TestImages::filled(200, 100, Qt::green), QStringLiteral("public.png")));
    ImportPanels panels(QUrl::fromLocalFile(file));
    run("importStamp");
    EXPECT_EQ(panels.runs, 1);
    // Checked straight after the command, before any events are handled that could deliver the
    // result.
    EXPECT_TRUE(StampStore::shared().customs().isEmpty()) << "the window does not wait for the decode";
    // Keeps handling events while it waits, so the worker's result can arrive. It returns as soon
    // as the stamp is there; the 20 seconds are only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([] { return StampStore::shared().customs().size() == 1; }, 20000));
    EXPECT_EQ(StampStore::shared().customs().first().art.aspect, 2);
    EXPECT_EQ(settings().stamp(), StampStore::shared().customs().first().art);
}

TEST_F(EditorStampCommands, ADamagedPictureShowsItsNameOnTheNextTurn)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The first file has the eight-byte PNG signature and then 21 characters of text, 29 bytes in
    // all, so it looks like a picture only at its start. The second has no bytes.
    const Case cases[] = {
        {"broken.png", QByteArray("\x89PNG\r\n\x1a\n not really a picture", 29)},
        {"empty.jpg", QByteArray()},
    };
    for (const Case &c : cases) {
        const QString file = writeFile(QString::fromLatin1(c.name), c.bytes);
        ImportPanels panels(QUrl::fromLocalFile(file));
        // A new prompter for each file, so the count of alerts starts from zero each time.
        ScriptedPrompter prompter;
        prompter.answer(0);
        run("importStamp");
        EXPECT_TRUE(prompter.alerts().isEmpty()) << "not while the panel is going";
        turn();
        ASSERT_EQ(prompter.alerts().size(), 1) << c.name;
        EXPECT_EQ(prompter.alerts().first().message,
                  QStringLiteral("“") + QString::fromLatin1(c.name) + QStringLiteral("” could not be read."));
        EXPECT_EQ(prompter.alerts().first().informativeText, QStringLiteral("Choose another picture."));
        EXPECT_EQ(prompter.alerts().first().window, window->window());
    }
    EXPECT_TRUE(StampStore::shared().customs().isEmpty());
}

TEST_F(EditorStampCommands, ACancelledPanelDoesNothingAndNoPanelExplainsItself)
{
    {
        // The inner block ends this guard before the next one is installed for the same panel
        // class and selector.
        ImportPanels panels(std::nullopt);
        run("importStamp");
        EXPECT_EQ(panels.runs, 1);
        turn();
        EXPECT_TRUE(StampStore::shared().customs().isEmpty());
    }
    // The maker returns no panel, which stands for a system that cannot open one. Unlike the sheet
    // for a damaged picture, this alert is there without a turn().
    PanelMakerGuard none(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [] { return nullptr; });
    ScriptedPrompter prompter;
    prompter.answer(0);
    run("importStamp");
    ASSERT_EQ(prompter.alerts().size(), 1);
    const Alert &alert = prompter.alerts().first();
    EXPECT_EQ(alert.message, QStringLiteral("The system could not show the window for choosing files."));
    EXPECT_EQ(alert.informativeText, QStringLiteral("If this keeps happening, restarting the computer may help."));
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_FALSE(alert.window) << "application-modal";
}

} // namespace
