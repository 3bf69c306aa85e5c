// The save panel's options view: its notes, switches and type menu, its tint, and how it looks
// inside the real panel.
#include "SaveFixture.h"

#include "documents/FilePanel.h"
#include "documents/MessageBoxPrompter.h"
#include "documents/SavePanel.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/PanelColumns.h"
#include "files/KVPFile.h"
#include "export/SavePanelAccessory.h"
#include "export/SavePanelOptions.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowGeometry.h"
#include "support/TestImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

namespace {

// Fixed colours, so that the tint test does not depend on the theme of the desktop it runs on.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

// Sets each background together with the text colour that goes on it, so that fields and buttons
// do not keep light backgrounds under white text.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

// Builds the options view and its accessory directly, without running a panel. The view uses the
// accessory and the settings by bare pointer, the accessory uses the panel and the document, and
// the settings use their store. The members are declared in that order of need, so that whatever
// is used is made earlier and destroyed later.
class Options : public SaveFixture {
protected:
    // The accessory and view prepareSavePanel would make for the document.
    SavePanelOptions *optionsFor(ImageDocument *document, const QString &type)
    {
        SavePanelAccessoryStart start;
        start.type = type;
        // Both switches' starting facts are read from the document at this moment, so the picture
        // has to be installed before optionsFor is called.
        start.keepTransparency = document->keepTransparency;
        start.seeThrough = document->hasTransparency();
        start.panel = &panel;
        start.document = document;
        // Holds a bare pointer to the document, so the accessory must not be used once the
        // document is gone.
        start.onChange = [document](const QString &chosen) { document->panelType = chosen; };
        accessory = std::make_unique<SavePanelAccessory>(start);
        // The view gets the test's own ToolSettings instead of the shared one, so clicking its
        // strip switch changes nothing outside this test.
        view.reset(new SavePanelOptions(accessory.get(), settings.get()));
        return view.get();
    }
    void SetUp() override
    {
        SaveFixture::SetUp();
        settingsStore = std::make_unique<DefaultsStore>(QStringLiteral("test.options"), folder + "/options");
        settings = std::make_unique<ToolSettings>(settingsStore.get());
    }
    void TearDown() override
    {
        // The view goes before the accessory and settings it points to, and all of them before the
        // base class clears up what the documents need.
        view.reset();
        accessory.reset();
        settings.reset();
        SaveFixture::TearDown();
    }
    SavePanel panel;
    std::unique_ptr<DefaultsStore> settingsStore;
    std::unique_ptr<ToolSettings> settings;
    std::unique_ptr<SavePanelAccessory> accessory;
    std::unique_ptr<SavePanelOptions> view;
};

TEST_F(Options, TheNoteSaysWhatTheTypeDoesToThisPicture)
{
    // Left as it comes: a new untitled picture counts as see-through, which the first row below
    // relies on. The opaque document differs from it in having a filled layer.
    ImageDocument *plain = untitled();
    ASSERT_TRUE(plain);
    ImageDocument *opaque = untitled();
    ASSERT_TRUE(opaque);
    installPicture(opaque, layeredPicture(4, 4, 1, 1));
    ImageDocument *layers = untitled();
    installPicture(layers, layeredPicture(4, 4, 1, 2));
    ImageDocument *text = untitled();
    installPicture(text, layeredPicture(4, 4, 1, 1));
    MarkObject label;
    label.tool = Tool::text;
    label.text = QStringLiteral("Hello");
    label.a = QPointF(0, 0);
    label.b = QPointF(3, 3);
    text->canvas()->addObject(label);
    // Makes sure that the label was taken. Otherwise the text row would be testing a plain flat
    // picture.
    ASSERT_TRUE(text->canvas()->hasObjects());
    // The same type can give different notes: JPEG names the see-through areas of this picture
    // when there are some, and speaks in general when there are none. Layers or text come before
    // the silence that PNG has for a flat picture. A single space is the note when there is
    // nothing to say. The last column is false for JPEG, BMP and the package, where the
    // transparency switch cannot be used.
    const struct {
        ImageDocument *document;
        QString type;
        const char *note;
        bool keepEnabled;
    } cases[] = {
        {plain, PictureType::jpeg(),
         "This picture has see-through areas, and JPEG has no transparency: they become white. PNG keeps them.", false},
        {opaque, PictureType::jpeg(), "This format has no transparency: see-through areas become white.", false},
        {opaque, PictureType::bmp(), "This format has no transparency: see-through areas become white.", false},
        {layers, PictureType::png(), "This format will combine the layers into one picture.", true},
        {text, PictureType::png(), "Text and shapes become part of the picture. A Kolvane package keeps them editable.", true},
        {layers, PictureType::layerPackage(), "Keeps every layer, frame and field editable.", false},
        {opaque, PictureType::gif(), "GIF stores 256 colors, and pixels are either solid or see-through.", true},
        {opaque, PictureType::png(), " ", true},
        {opaque, PictureType::heic(), " ", true},
        {opaque, PictureType::tiff(), " ", true},
    };
    for (const auto &c : cases) {
        // Replaces the view and accessory of the row before, so pointers from an earlier pass must
        // not be kept.
        SavePanelOptions *options = optionsFor(c.document, c.type);
        EXPECT_EQ(options->noteLabel()->text(), c.note) << c.type.toStdString();
        EXPECT_EQ(options->keepTransparencySwitch()->isEnabled(), c.keepEnabled) << c.type.toStdString();
        EXPECT_EQ(options->typeMenu()->currentData().toString(), c.type);
    }
}

TEST_F(Options, ChoicesReachThePanelAndTheDocumentAtOnceAndOutliveACancel)
{
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    panel.setNameFieldStringValue(QStringLiteral("Holiday.png"));
    SavePanelOptions *options = optionsFor(document, PictureType::png());
    int changes = 0;
    QObject::connect(accessory.get(), &SavePanelAccessory::typeChanged, [&] { ++changes; });
    // One choice in the menu has to reach four places at once: the accessory, the panel's allowed
    // types, the extension in the name field and the document's panelType. No panel is run or
    // accepted here, so none of this can be waiting for a Save button.
    options->typeMenu()->setCurrentIndex(options->typeMenu()->findData(PictureType::jpeg()));
    EXPECT_EQ(accessory->type(), PictureType::jpeg());
    EXPECT_EQ(panel.allowedContentTypes(), QStringList{PictureType::jpeg()});
    EXPECT_EQ(panel.nameFieldStringValue(), "Holiday.jpg");
    EXPECT_EQ(document->panelType, PictureType::jpeg());
    EXPECT_FALSE(options->keepTransparencySwitch()->isEnabled());
    EXPECT_TRUE(options->keepTransparencySwitch()->isChecked());  // shows its value while disabled
    // The same type again still reports itself, but is no change.
    document->panelType = QStringLiteral("x");
    // The "x" put in before is a marker. That it is overwritten shows that onChange ran, while the
    // count staying at 1 shows that typeChanged was not sent again.
    accessory->setType(PictureType::jpeg());
    EXPECT_EQ(document->panelType, PictureType::jpeg());
    EXPECT_EQ(changes, 1);

    // The switch is disabled for JPEG and a click on it would do nothing, so a type with
    // transparency is chosen first.
    options->typeMenu()->setCurrentIndex(options->typeMenu()->findData(PictureType::tiff()));
    QTest::mouseClick(options->keepTransparencySwitch(), Qt::LeftButton);
    EXPECT_FALSE(document->keepTransparency);
    EXPECT_FALSE(accessory->keepTransparency());

    QTest::mouseClick(options->stripMetadataSwitch(), Qt::LeftButton);
    EXPECT_TRUE(settings->stripOnSave());
    // Read from the store itself, past the settings object. The value is optional, so a key that
    // was not written fails the comparison as well.
    EXPECT_EQ(settingsStore->objectBool(QStringLiteral("LMStripOnSave")), true);
    EXPECT_TRUE(options->stripMetadataSwitch()->isEnabled());
}

TEST_F(Options, TheLayoutIsOneColumnInsideTheViewsSize)
{
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    SavePanelOptions *options = optionsFor(document, PictureType::png());
    // The geometry is read after the view is shown and its events have run, since the layout
    // places the children then.
    options->show();
    QApplication::processEvents();
    EXPECT_EQ(options->size(), QSize(460, 132));
    // The menu sits inside a widget of its own, and that widget is what the view's layout places,
    // so the position and width are measured there.
    const QWidget *picker = options->typeMenu()->parentWidget();
    EXPECT_EQ(picker->width(), 320);
    EXPECT_EQ(picker->geometry().topLeft(), QPoint(14, 14));
    const QRect keep = options->keepTransparencySwitch()->geometry();
    const QRect strip = options->stripMetadataSwitch()->geometry();
    EXPECT_EQ(keep.left(), 14);
    // QRect::right() is the last pixel inside the rectangle, not the one after it, hence the extra
    // 1. With the right edge at 99 and the next switch at 118, the gap is 118 - 99 - 1 = 18. The
    // vertical gap below uses bottom() in the same way.
    EXPECT_EQ(strip.left() - keep.right() - 1, 18);
    EXPECT_EQ(keep.center().y(), strip.center().y());
    EXPECT_EQ(keep.top() - picker->geometry().bottom() - 1, 8);
    EXPECT_EQ(options->noteLabel()->font().pixelSize(), 11);
    EXPECT_TRUE(options->noteLabel()->wordWrap());
    EXPECT_EQ(options->noteLabel()->palette().color(QPalette::WindowText),
              options->palette().color(QPalette::PlaceholderText));
    // Children may be nested, so each position is first mapped into the view's own coordinates.
    // Hidden ones are left out, as they take no room on screen.
    for (const QWidget *child : options->findChildren<QWidget *>()) {
        if (child->isVisible()) {
            EXPECT_TRUE(options->rect().contains(QRect(child->mapTo(options, QPoint()), child->size())))
                << child->metaObject()->className();
        }
    }
    QStringList titles;
    for (int i = 0; i < options->typeMenu()->count(); ++i)
        titles << options->typeMenu()->itemText(i);
    // The order counts as well as the titles, since the lists are compared as a whole.
    EXPECT_EQ(titles, (QStringList{"Kolvane Package (.kvp)", "PNG", "JPEG", "HEIC", "TIFF", "GIF", "BMP"}));
}

TEST_F(Options, TheTintFollowsTheLightOrDarkPaletteWithoutRebuilding)
{
    // The palette belongs to the whole application, so the test puts it back at the end for the
    // tests that follow.
    const QPalette original = QApplication::palette();
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    QApplication::setPalette(lightPalette());
    SavePanelOptions *options = optionsFor(document, PictureType::png());
    // Kept to compare with the menu after the change; a rebuilt view would have another one.
    QComboBox *menu = options->typeMenu();
    EXPECT_EQ(options->palette().color(QPalette::Highlight), QColor(0x0B8F89));
    QApplication::setPalette(darkPalette());
    // The view learns of the new palette through events, so they are run before its colours are
    // read.
    QApplication::processEvents();
    EXPECT_EQ(options->palette().color(QPalette::Highlight), QColor(0x27C4BC));
    EXPECT_EQ(options->keepTransparencySwitch()->palette().color(QPalette::Text), QColor(0x27C4BC));
    EXPECT_EQ(options->typeMenu(), menu);  // the same widgets, repainted
    EXPECT_EQ(Palette::accent.resolve(), QColor(0x27C4BC));
    EXPECT_EQ(Palette::backdrop.resolve(), QColor(0x15181D));
    QApplication::setPalette(lightPalette());
    QApplication::processEvents();
    // Going back to light as well shows that the tint follows in both directions and does not stay
    // at the last dark value.
    EXPECT_EQ(options->palette().color(QPalette::Highlight), QColor(0x0B8F89));
    EXPECT_EQ(Palette::accent.resolve(), QColor(0x0B8F89));
    EXPECT_EQ(Palette::backdrop.resolve(), QColor(0xD3CDBF));
    QApplication::setPalette(original);
}

TEST_F(SaveFixture, TheRealSavePanelWithItsOptions)
{
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    installPicture(document, layeredPicture(40, 30, 1, 2));
    // Set up before saveDocumentAs, because that call does not return while the dialog is open.
    // The callback does its checks inside the modal loop and has to close the dialog at the end,
    // or the test would hang.
    whenModal("QFileDialog", [](QWidget *dialog) {
        dialog->resize(760, 600);
        QApplication::processEvents();
        auto *options = dialog->findChild<SavePanelOptions *>();
        ASSERT_TRUE(options);
        EXPECT_TRUE(options->isVisible());
        EXPECT_EQ(options->typeMenu()->currentText(), "Kolvane Package (.kvp)");
        EXPECT_EQ(options->noteLabel()->text(), "Keeps every layer, frame and field editable.");
        // The name field, and the filter menu further down, are found by the object names that
        // Qt's own file dialog gives them. This works with that dialog and not with a native one.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), "Untitled.kvp");
        EXPECT_TRUE(dialog->rect().contains(QRect(options->mapTo(dialog, QPoint()), options->size())));
        saveScreenshots(dialog, QStringLiteral("save-panel-options"));
        // Choosing PNG in the view gives the name PNG's extension at once.
        options->typeMenu()->setCurrentIndex(options->typeMenu()->findData(PictureType::png()));
        EXPECT_EQ(name->text(), "Untitled.png");
        EXPECT_EQ(options->noteLabel()->text(), "This format will combine the layers into one picture.");
        EXPECT_TRUE(options->keepTransparencySwitch()->isEnabled());
        saveScreenshots(dialog, QStringLiteral("save-panel-options-png"));
        // JPEG's own extension is "jpg", also though its filter lists "jpeg" too; picking the
        // type in the dialog's own filter menu gives the same name.
        options->typeMenu()->setCurrentIndex(options->typeMenu()->findData(PictureType::jpeg()));
        EXPECT_EQ(name->text(), "Untitled.jpg");
        auto *filters = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(filters);
        const int jpeg = filters->findText(FilePanel::nameFilter(PictureType::jpeg()));
        ASSERT_GE(jpeg, 0);
        filters->setCurrentIndex(jpeg);
        // Setting the index in code does not send activated, which Qt keeps for a choice made by
        // the user, so it is sent by hand.
        Q_EMIT filters->activated(jpeg);
        EXPECT_EQ(name->text(), "Untitled.jpg");
        // Ends the modal loop and makes the save report false. The type chosen before this must
        // still be kept in the document.
        static_cast<QDialog *>(dialog)->reject();
    });
    bool saved = true;
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_EQ(document->panelType, PictureType::jpeg());  // kept after the cancel
}

// Save As opens the real panel at its first size (within the screen), its options view under
// the browser and the browser's columns whole.
TEST_F(SaveFixture, TheSavePanelAtItsFirstSize)
{
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    installPicture(document, layeredPicture(40, 30, 1, 2));
    // Puts a package with a long name into the folder the panel opens in, so that the check for
    // whole columns has something wide to show.
    Result<QByteArray> package = KVPFile::write(layeredPicture(8, 8, 1, 2), std::nullopt);
    ASSERT_TRUE(package);
    writeFile(QStringLiteral("Screenshot 2026-12-24 at 20.40.56.kvp"), *package);
    Document::setLastPanelFolder(folder);
    (void)saveSettings->remove(SavePanel::sizeKey);
    whenModal("QFileDialog", [](QWidget *widget) {
        auto *dialog = static_cast<QFileDialog *>(widget);
        const QRect screen = dialog->screen()->availableGeometry();
        const QMargins margins = WindowGeometry::frameMargins(dialog);
        // The dialog's size does not include the window frame, so the frame's margins are taken
        // off the screen before the first size is limited to it. On a screen 1000 high with a 30
        // pixel title bar and no other margins, the dialog may be at most 970 high.
        EXPECT_EQ(dialog->size(), SavePanel::firstSize.boundedTo(screen.size().shrunkBy(margins)));
        // frameGeometry does include the frame, so this checks that the title bar is on the screen
        // too.
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
        auto *options = dialog->findChild<SavePanelOptions *>();
        ASSERT_TRUE(options);
        EXPECT_TRUE(dialog->rect().contains(QRect(options->mapTo(dialog, QPoint()), options->size())));
        EXPECT_TRUE(columnsShowWhole(*dialog));
        saveScreenshots(dialog, QStringLiteral("save-panel-first-size"));
        dialog->reject();
    });
    // The result is left unread, as the dialog is rejected in the callback and the checks are all
    // made there.
    document->saveDocumentAs([](bool) {});
}

TEST_F(SaveFixture, TheLossQuestionOnScreen)
{
    ImageDocument *document = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    addLayer(document);
    // Turns off the overwrite question, so that the first message box to appear is the one about
    // the layers.
    saveSettings->setValue(QStringLiteral("LMNeverAskOverwrite"), PlistValue(true)).value();
    MessageBoxPrompter real;
    // The real prompter takes the place of the one in use, which is remembered because it has to
    // come back before this test ends.
    Prompter *previous = Prompter::install(&real);
    // Registered before saveDocument, which waits inside the message box until the callback has
    // closed it.
    whenModal("QMessageBox", [](QWidget *box) {
        QApplication::processEvents();
        auto *check = box->findChild<QCheckBox *>();
        ASSERT_TRUE(check);
        EXPECT_EQ(check->text(), "Don’t show this again");
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        saveScreenshots(box, QStringLiteral("loss-question"));
        QTest::keyClick(box, Qt::Key_Escape);  // "Cancel"
    });
    // Starts as true, so that the false at the end shows that Escape was reported as a declined
    // save.
    bool saved = true;
    document->saveDocument([&](bool ok) { saved = ok; });
    // Must come before the end of the function, as the installed pointer leads to a local object.
    Prompter::install(previous);
    EXPECT_FALSE(saved);
}

} // namespace
