// The Batch Convert window with real widgets, real files and real runs: what it shows for each
// state of its converter, its controls and keys, its panels, and how it closes.
#include "controls/ValueSlider.h"
#include "documents/FilesAndFoldersDialog.h"
#include "documents/OpenPanel.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "export/BatchFixture.h"
#include "export/BatchSection.h"
#include "export/BatchView.h"
#include "export/BatchWindow.h"
#include "export/ColorWell.h"
#include "panels/ElidedLabel.h"
#include "platform/windows/WindowGeometry.h"
#include "support/OpenedURLs.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// An open panel that records what it was told and answers with the URLs given.
class RecordingOpenPanel : public OpenPanel {
public:
    // The panel's settings as they stood when it was run, so a test can check what the window
    // asked for after the panel itself is gone.
    struct Told {
        bool files = false, folders = false, multiple = false, create = false;
        QStringList types;
        QString message, prompt;
    };
    // The record is borrowed, not owned: it has to outlive the panel, so tests keep it as a local
    // declared before the panel's maker.
    RecordingOpenPanel(std::optional<QList<QUrl>> answer, Told *told) : m_answer(std::move(answer)), m_told(told) {}
    // Records the settings before it looks at the answer, so a cancelled panel is recorded too. No
    // answer means cancelled: it returns false and leaves the URLs unset.
    bool run() override
    {
        *m_told = Told{canChooseFiles(), canChooseDirectories(), allowsMultipleSelection(), canCreateDirectories(),
                       allowedContentTypes(), message(), prompt()};
        if (!m_answer)
            return false;
        setURLs(*m_answer);
        return true;
    }

private:
    std::optional<QList<QUrl>> m_answer;
    Told *m_told;
};

} // namespace

// Opens the real window before each test and takes it down afterwards, with its converter's runs
// stopped. Tests act on the window through its controls and on the converter behind it, then
// compare the two. A run that must be caught halfway gets a pipe among its files, which holds a
// worker until the test feeds it.
class BatchWindowTest : public BatchFixture {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the window
    // without checking it first. The base goes first because it makes the folder the files are
    // written to.
    void SetUp() override
    {
        BatchFixture::SetUp();
        openBatchWindow();
        window = batchWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        // Set directly as well, because a window system may ignore or delay the request above, and
        // the key presses and focus changes in the tests need an active window.
        QApplication::setActiveWindow(window);
    }

    void TearDown() override
    {
        // Asks for the window that is open now, since a test may have closed the first one or
        // replaced it with another.
        if (BatchWindow *open = batchWindow())
            open->close();
        // Closing a window does not end a run at once, so the runs are stopped and waited for
        // before the events they queued are handled.
        BatchConverter::stopAllAndWait();
        QCoreApplication::processEvents();
        // Deferred deletions are not carried out by a plain processEvents call made outside an
        // event loop, so they are sent explicitly. Otherwise a closed window could live on into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BatchFixture::TearDown();
    }

    // Looks the controls up through the current window on each call, so after a test reopens the
    // window this reads the new one. It must not be called while the window is null.
    const BatchView::Controls &c() const { return window->view()->controls(); }
    BatchConverter &batch() const { return *window->converter(); }

    // Ten small pictures in a folder of their own; `fifoAt` (1-based) is a pipe instead.
    QList<QUrl> tenFiles(int fifoAt, std::unique_ptr<Fifo> &fifo, const QStringList &damaged = {})
    {
        // A new folder for each call, ten1, then ten2 and so on. Making a pipe fails where the
        // name already exists, and pipes are not removed when their object goes, so a second list
        // in the same folder could not have one.
        const QString source = subfolder(QStringLiteral("ten%1").arg(++m_lists));
        QList<QUrl> files;
        for (int i = 1; i <= 10; ++i) {
            const QString name = QStringLiteral("p%1.png").arg(i);
            // The numbers start at 1, so passing 0 gives ten ordinary files and leaves the pipe
            // pointer as it was. The pipe is tested for first and wins over a damaged file of the
            // same name.
            if (i == fifoAt) {
                fifo = std::make_unique<Fifo>(source, name);
                files << fifo->url();
            } else if (damaged.contains(name)) {
                files << writeBytes(name, "not a picture", source);
            } else {
                files << writePicture(name, TestImages::filled(6, 4, Qt::darkGreen), QStringLiteral("public.png"), source);
            }
        }
        return files;
    }

    void choose(const QList<QUrl> &urls, const QString &out)
    {
        batch().addFiles(urls);
        // Set after the files, because adding files also proposes a destination, a Converted
        // folder beside them, and the tests want their own.
        batch().setOutput(QUrl::fromLocalFile(out));
    }

    // Turns null by itself when the window is destroyed, which is how the tests tell that closing
    // really deleted it.
    QPointer<BatchWindow> window;

private:
    int m_lists = 0;
};

TEST_F(BatchWindowTest, OpeningAgainShowsTheSameWindowAndANewOneAfterClosingStartsAfresh)
{
    const QUrl picture = writePicture(QStringLiteral("a.png"), TestImages::filled(4, 4, Qt::red));
    batch().addFiles({picture});
    // Leaves the window in a state that differs from a new one, with a file chosen and another
    // sizing. Opening it again has to keep both, and opening it after closing has to lose both.
    batch().setSizing(BatchConverter::Sizing::percent);
    openBatchWindow();
    EXPECT_EQ(batchWindow(), window.data());
    EXPECT_EQ(c().count->text(), QStringLiteral("1 picture"));
    EXPECT_TRUE(c().percent->isVisible());

    window->close();
    // Carries out the deletion that closing has queued, without running an event loop, so the null
    // checks below hold at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(batchWindow());
    openBatchWindow();
    window = batchWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Batch Convert"));
    EXPECT_EQ(window->width(), 460);
    EXPECT_EQ(c().type->currentText(), QStringLiteral("PNG"));
    EXPECT_TRUE(c().transparent->isVisible());
    EXPECT_TRUE(c().transparent->isChecked());
    EXPECT_FALSE(c().colorRow->isVisible());
    EXPECT_EQ(c().color->color(), QColor(Qt::white));
    EXPECT_EQ(c().sizing->currentText(), QStringLiteral("Keep size"));
    EXPECT_FALSE(c().percent->isVisible());
    EXPECT_FALSE(c().longest->isVisible());
    EXPECT_EQ(c().metadata->currentText(), QStringLiteral("Keep all"));
    EXPECT_EQ(c().count->text(), QStringLiteral("Choose a folder or some pictures"));
    EXPECT_EQ(c().destination->text(), QStringLiteral("—"));
    EXPECT_FALSE(c().change->isEnabled());
    EXPECT_FALSE(c().convert->isEnabled());
    EXPECT_FALSE(c().progress->isVisible());

    // Picks an entry as a user would. Setting the index from code does not emit activated, so the
    // signal is sent by hand afterwards. The assertion leaves just this lambda, not the test, when
    // the text is missing.
    const auto pick = [&](QComboBox *box, const QString &text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    };
    pick(c().sizing, QStringLiteral("Scale to"));
    EXPECT_TRUE(c().percent->isVisible());
    // The field shows its starting value the first time it appears, though nothing has been typed.
    EXPECT_EQ(c().percent->text(), QStringLiteral("50"));
    EXPECT_EQ(c().percentUnit->text(), QStringLiteral("%"));
    pick(c().sizing, QStringLiteral("Longest side at most"));
    EXPECT_FALSE(c().percent->isVisible());
    EXPECT_EQ(c().longest->text(), QStringLiteral("1600"));
    EXPECT_EQ(c().longestUnit->text(), QStringLiteral("px"));
}

TEST_F(BatchWindowTest, TheFormatRowsFollowTheType)
{
    struct Case {
        const char *type;
        bool quality, transparency, colour, metadata;
    };
    // The colour row is the reverse of the transparency row in each case, because see-through
    // areas are kept at the start: a colour is needed just where the type cannot keep them. JPEG
    // and HEIC have a quality, and BMP alone hides the metadata.
    const Case cases[] = {
        {"BMP", false, false, true, false},  {"JPEG", true, false, true, true}, {"HEIC", true, true, false, true},
        {"PNG", false, true, false, true},   {"TIFF", false, true, false, true}, {"GIF", false, true, false, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.type);
        const int index = c().type->findText(QString::fromLatin1(row.type));
        ASSERT_GE(index, 0);
        // Sends the user's signal without moving the box's own index, so the rows have to follow
        // the index carried by the signal.
        Q_EMIT c().type->activated(index);
        EXPECT_EQ(c().qualityTitle->isVisible(), row.quality);
        EXPECT_EQ(c().quality->isVisible(), row.quality);
        EXPECT_EQ(c().transparent->isVisible(), row.transparency);
        EXPECT_EQ(c().colorRow->isVisible(), row.colour);
        EXPECT_EQ(c().metadataSection->isVisible(), row.metadata);
    }
    // PNG: the well comes once see-through areas are not kept; a hidden row keeps its value.
    const QPoint box(8, c().transparent->height() / 2);
    // The press lands near the left edge, on the check mark. The middle of a check box stretched
    // across its row may lie past its label, where a click does nothing.
    QTest::mouseClick(c().transparent, Qt::LeftButton, {}, box);
    EXPECT_FALSE(batch().options().transparent);
    EXPECT_TRUE(c().colorRow->isVisible());
    // Turns transparency back on, so that the switch to JPEG, which hides this check box, and back
    // to PNG can show the value was kept.
    QTest::mouseClick(c().transparent, Qt::LeftButton, {}, box);
    Q_EMIT c().type->activated(c().type->findText(QStringLiteral("JPEG")));
    Q_EMIT c().type->activated(c().type->findText(QStringLiteral("PNG")));
    EXPECT_TRUE(c().transparent->isChecked());
    EXPECT_TRUE(batch().options().transparent);
}

TEST_F(BatchWindowTest, TheQualityShowsAWholePercentAndStopsAtTenPercent)
{
    Q_EMIT c().type->activated(c().type->findText(QStringLiteral("JPEG")));
    // The starting quality of 0.92, shown as a percentage.
    EXPECT_EQ(c().qualityText->text(), QStringLiteral("92%"));
    ExportOptions options = batch().options();
    options.quality = 0.875;
    batch().setOptions(options);
    // 0.875 is 87.5 percent, which has to be rounded up to 88 rather than cut to 87.
    EXPECT_EQ(c().qualityText->text(), QStringLiteral("88%"));
    // A press at the groove's far left end, then a drag past it.
    QTest::mousePress(c().quality, Qt::LeftButton, {}, QPoint(0, c().quality->height() / 2));
    // Goes 200 pixels past the left end, so the value would drop below the minimum if it followed
    // the pointer. It has to stop at 0.1.
    QTest::mouseMove(c().quality, QPoint(-200, c().quality->height() / 2));
    QTest::mouseRelease(c().quality, Qt::LeftButton, {}, QPoint(-200, c().quality->height() / 2));
    EXPECT_DOUBLE_EQ(batch().options().quality, 0.1);
    EXPECT_EQ(c().qualityText->text(), QStringLiteral("10%"));
}

TEST_F(BatchWindowTest, AFastRunShowsItsProgressAtMostTenTimesASecond)
{
    // A hundred tiny pictures, a third of them damaged: done in a blink, each a report.
    const QString source = subfolder(QStringLiteral("hundred"));
    QList<QUrl> files;
    for (int i = 1; i <= 100; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        // The multiples of 3 up to 100 are damaged, which makes 33 files with a note and 67 that
        // convert.
        files << (i % 3 == 0 ? writeBytes(name, "not a picture", source)
                             : writePicture(name, TestImages::filled(4, 3, Qt::darkGreen), QStringLiteral("public.png"), source));
    }
    choose(files, subfolder(QStringLiteral("hundred-out")));
    int shown = 0;
    QElapsedTimer clock;
    // Goes with the test, and with it every count still queued: they use its locals.
    QObject probe;
    QString last;
    // Each report queues a look at the label with a zero timer, so the text is read after the
    // slots of this signal have run. Comparing with the last text counts what was actually shown,
    // not how many reports came.
    QObject::connect(&batch(), &BatchConverter::doneChanged, &probe, [&] {
        // Counted as the label's text changes between reports, after the view had its turn.
        QTimer::singleShot(0, &probe, [&] {
            if (c().progressLine->text() != last) {
                last = c().progressLine->text();
                ++shown;
            }
        });
    });
    clock.start();
    QTest::mouseClick(c().convert, Qt::LeftButton);
    ASSERT_TRUE(waitForFinish(batch()));
    const double seconds = double(clock.elapsed()) / 1000;
    // The final count has to be there as soon as the finish arrives, even if the last update fell
    // inside the pause between two refreshes.
    EXPECT_EQ(c().progressLine->text(), QStringLiteral("100 of 100 done, 33 with a note"));
    // Ten texts a second, plus three to cover the first text, the last one and a refresh on the
    // edge. A run of 0.25 seconds allows int(2.5) + 3 = 5 texts, far fewer than its hundred
    // reports.
    EXPECT_LE(shown, int(seconds * 10) + 3) << seconds << " s";
    // Each problem is one block of the document, so 33 blocks mean that spacing out the updates
    // dropped no line.
    EXPECT_EQ(c().problems->document()->blockCount(), 33) << "every line arrives";
}

TEST_F(BatchWindowTest, ADisabledConvertLooksDisabled)
{
    // The average colour of a button as drawn.
    auto average = [](QWidget *button) {
        // Converted to a format without alpha, so the three sums below cover the colour of every
        // pixel.
        const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        qint64 r = 0, g = 0, b = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                r += qRed(pixel), g += qGreen(pixel), b += qBlue(pixel);
            }
        // Widened before the multiplication, so the count is worked out in 64 bits like the sums
        // it divides.
        const qint64 n = qint64(image.width()) * image.height();
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        QCoreApplication::processEvents();
        // An empty list clears the choice and with it disables the button. The second pass needs
        // this, as the first one leaves ten files chosen.
        batch().addFiles({});
        QCoreApplication::processEvents();
        ASSERT_FALSE(c().convert->isEnabled());
        const QColor disabled = average(c().convert);
        // Disables the Close button just long enough to draw it, as a sample of how an ordinary
        // disabled button looks in this palette, then enables it again for the rest of the test.
        const QColor otherDisabled = [&] {
            c().close->setEnabled(false);
            const QColor colour = average(c().close);
            c().close->setEnabled(true);
            return colour;
        }();
        std::unique_ptr<Fifo> held;
        // With 0 there is no pipe among the files, so the pointer stays null. The files are there
        // to enable the button and are never converted.
        choose(tenFiles(0, held), subfolder(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QCoreApplication::processEvents();
        ASSERT_TRUE(c().convert->isEnabled());
        const QColor enabled = average(c().convert);
        // The sum of the differences in red, green and blue, from 0 for equal colours to 765 for
        // black against white. Colours that differ by 20 in each channel are 60 apart, which is
        // just too little for the first check below.
        auto distance = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        EXPECT_GT(distance(disabled, enabled), 60) << "the accent goes with the button's use";
        EXPECT_LT(distance(disabled, otherDisabled), 40) << "as other disabled buttons";
    }
}

TEST_F(BatchWindowTest, AScreenReaderReadsTheQualityAsShown)
{
    Q_EMIT c().type->activated(c().type->findText(QStringLiteral("JPEG")));
    ExportOptions options = batch().options();
    options.quality = 0.47;
    batch().setOptions(options);
    QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(c().quality);
    // Both pointers are checked, since an accessible object may exist without offering a value.
    ASSERT_TRUE(slider && slider->valueInterface());
    EXPECT_EQ(c().qualityText->text(), QStringLiteral("47%"));
    // The accessible value has to be the 47 that the label shows, not the stored fraction 0.47.
    EXPECT_DOUBLE_EQ(slider->valueInterface()->currentValue().toDouble(), 47);
}

TEST_F(BatchWindowTest, NumberFieldsTakeWholeNumbersAndShowTheStoredValueForAnythingElse)
{
    // Index 1 is the sizing by percent, which brings up the field used here.
    Q_EMIT c().sizing->activated(1);
    QLineEdit *field = c().percent;
    struct Case {
        const char *typed;
        qint64 stored;
        const char *shown;
    };
    // The rows run in order and build on one another. The letters leave the starting 50, 75 is
    // stored, and the empty text and 2.5 both fall back to that 75, so a fraction is refused whole
    // rather than cut to 2. The last row shows that a percentage may go far beyond 100.
    for (const Case &row : {Case{"abc", 50, "50"}, Case{"75", 75, "75"}, Case{"", 75, "75"}, Case{"2.5", 75, "75"},
                            Case{"12000", 12000, "12000"}}) {
        SCOPED_TRACE(row.typed);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        // Typing alone does not end the edit, so the signal that Return or a loss of focus would
        // give is sent by hand.
        Q_EMIT field->editingFinished();
        EXPECT_EQ(batch().percent(), row.stored);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shown));
    }
}

TEST_F(BatchWindowTest, TheColourWellTakesAnOpaqueColour)
{
    Q_EMIT c().type->activated(c().type->findText(QStringLiteral("JPEG")));
    QTest::mouseClick(c().color, Qt::LeftButton);
    QColorDialog *dialog = c().color->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // The alpha of 90 is there to be dropped: the stored background has to keep the red, green and
    // blue and come out fully opaque.
    dialog->setCurrentColor(QColor(10, 20, 30, 90));
    dialog->accept();
    EXPECT_EQ(batch().options().background, QColor(10, 20, 30));
    EXPECT_EQ(batch().options().background.alpha(), 255);
}

TEST_F(BatchWindowTest, AFolderWithoutPicturesShowsItsDestinationButNothingToConvert)
{
    const QString empty = subfolder(QStringLiteral("nothing"));
    batch().addFiles({QUrl::fromLocalFile(empty)});
    EXPECT_EQ(c().count->text(), QStringLiteral("Choose a folder or some pictures"));
    // The destination follows from the folder itself, so it is shown even though no picture was
    // found in it. The Change button stays off all the same.
    EXPECT_EQ(c().destination->text(), empty + QStringLiteral("/Converted"));
    EXPECT_FALSE(c().convert->isEnabled());
    EXPECT_FALSE(c().change->isEnabled());
    // Nor does Return start anything.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(batch().running());
}

TEST_F(BatchWindowTest, ALongDestinationShowsItsEndOnOneLine)
{
    const QString deep = QStringLiteral("/home/someone/with/a/rather/long/path/that/goes/on/and/on/Pictures/Converted");
    // This path need not exist, because the test is about how it is shown and no run is started.
    batch().setOutput(QUrl::fromLocalFile(deep));
    QCoreApplication::processEvents();
    // The start of the path is what gives way: an ellipsis stands for it, and the last folders,
    // which tell the user where the files go, stay readable.
    const QString shown = c().destination->shownText();
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/Pictures/Converted"))) << shown.toStdString();
    // The label is exactly one line of its font high, so a long path has not wrapped.
    EXPECT_EQ(c().destination->height(), QFontMetrics(c().destination->font()).height());
    EXPECT_EQ(c().destination->parentWidget()->toolTip(),
              QStringLiteral("Originals stay as they are. Files with the same name get a number."));
}

TEST_F(BatchWindowTest, TheProgressLineCountsTheRunAndItsNotes)
{
    struct Case {
        QStringList damaged;
        bool stop;
        QString end;
    };
    const Case cases[] = {
        {{}, false, QStringLiteral("10 of 10 done")},
        {{QStringLiteral("p4.png"), QStringLiteral("p9.png")}, false, QStringLiteral("10 of 10 done, 2 with a note")},
        {{}, true, QStringLiteral("3 of 10 done")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.end.toStdString());
        std::unique_ptr<Fifo> held;
        const QString out = subfolder(QStringLiteral("out-%1").arg(row.end.size() + row.stop));
        // The stopped run has its pipe at the third file, so that two can finish ahead of it. The
        // other runs are held at the first.
        choose(tenFiles(row.stop ? 3 : 1, held, row.damaged), out);
        // One worker takes the files in order, so a hold at the third leaves exactly two done. The
        // other cases use four workers, and their end text does not depend on the order of
        // finishing.
        batch().setWorkerCount(row.stop ? 1 : 4);
        EXPECT_EQ(c().count->text(), QStringLiteral("10 pictures"));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(batch().running());
        ASSERT_TRUE(held->waitForReader());
        if (!row.stop) {
            EXPECT_EQ(c().progressLine->text(), QStringLiteral("Converting 1 of 10…"));
        }
        EXPECT_TRUE(c().progress->isVisible());
        // The settings are locked for the length of the run, and Stop takes the place of Convert
        // and Close.
        EXPECT_FALSE(c().sections->isEnabled());
        EXPECT_TRUE(c().stop->isVisible());
        EXPECT_FALSE(c().convert->isVisible());
        EXPECT_FALSE(c().close->isVisible());
        if (row.stop) {
            // Two files are done and the third is in hand, so the line has to name the file being
            // worked on, one more than the count of those done.
            ASSERT_TRUE(waitUntil([&] { return batch().done() == 2; }));
            // Shown within a tenth of a second.
            EXPECT_TRUE(waitUntil([&] { return c().progressLine->text() == QStringLiteral("Converting 3 of 10…"); }, 1000))
                << c().progressLine->text().toStdString();
            // Escape stops a run that is going, while in an idle window it closes it. It is
            // pressed before the pipe is fed, since otherwise the worker could finish the third
            // file and take the next ones first.
            QTest::keyClick(window, Qt::Key_Escape);
        }
        // The file in hand is still finished after a stop, so the run ends at 3 done instead of 2.
        // Without these bytes the worker would stay blocked on the pipe.
        ASSERT_TRUE(held->feed(pictureBytes(TestImages::filled(6, 4, Qt::darkGreen), QStringLiteral("public.png"))));
        ASSERT_TRUE(waitForFinish(batch()));
        EXPECT_EQ(c().progressLine->text(), row.end);
        // After a stop the bar stays where the run ended, at 3 of 10, and does not fill up.
        EXPECT_EQ(c().bar->value(), int(batch().done()));
        EXPECT_EQ(c().bar->maximum(), 10);
        EXPECT_TRUE(c().sections->isEnabled());
        EXPECT_TRUE(c().convert->isVisible());
        EXPECT_TRUE(c().close->isVisible());
        EXPECT_EQ(c().problems->isVisible(), !row.damaged.isEmpty());
        EXPECT_EQ(c().problems->toPlainText(), batch().problems().join(QLatin1Char('\n')));
        // The list has a limit to its height, so many notes scroll inside it instead of stretching
        // the window.
        EXPECT_LE(c().problems->height(), 80);
        EXPECT_TRUE(c().problems->isReadOnly());
    }
}

TEST_F(BatchWindowTest, ShowInFileManagerComesOnlyWithAFileWrittenAndOpensTheDestination)
{
    OpenedURLs opened;
    const QString out = subfolder(QStringLiteral("out"));
    // Neither file can be decoded, so the run reaches its end without writing anything and the
    // folder has nothing new to show.
    choose({writeBytes(QStringLiteral("bad.png"), "nothing"), writeBytes(QStringLiteral("worse.jpg"), "")}, out);
    ASSERT_TRUE(runToEnd(batch()));
    EXPECT_EQ(c().progressLine->text(), QStringLiteral("2 of 2 done, 2 with a note"));
    EXPECT_FALSE(c().showInFinder->isVisible());

    // One good picture beside a damaged one is enough for the button to appear.
    choose({writeBytes(QStringLiteral("bad.png"), "nothing"), writePicture(QStringLiteral("good.png"), TestImages::filled(3, 3, Qt::blue))},
           out);
    // Choosing new files puts away the progress of the run before, along with its button.
    EXPECT_FALSE(c().progress->isVisible());
    ASSERT_TRUE(runToEnd(batch()));
    EXPECT_TRUE(c().showInFinder->isVisible());
    EXPECT_EQ(c().showInFinder->text(), QStringLiteral("Show in File Manager"));
    QTest::mouseClick(c().showInFinder, Qt::LeftButton);
    // Exactly one URL is opened, that of the destination folder and not of the picture written in
    // it.
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(out)});
}

TEST_F(BatchWindowTest, EscapeClosesTheIdleWindow)
{
    // The key goes to the window itself while no run is going, so Escape means close here.
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(batchWindow());
}

TEST_F(BatchWindowTest, ReturnCommitsTheFieldBeingTypedBeforeItStarts)
{
    const QString out = subfolder(QStringLiteral("out"));
    choose({writePicture(QStringLiteral("wide.png"), TestImages::filled(200, 100, Qt::gray))}, out);
    Q_EMIT c().sizing->activated(1);
    c().percent->setFocus();
    c().percent->selectAll();
    // The edit is left open on purpose: no signal says it has ended, so the converter still has
    // the old percentage at this point.
    QTest::keyClicks(c().percent, QStringLiteral("25"));
    // Sent to the window and not to the field, so the window has to take over the typed number
    // before it starts the run.
    QTest::keyClick(window, Qt::Key_Enter);
    ASSERT_TRUE(batch().running());
    EXPECT_EQ(batch().percent(), 25);
    ASSERT_TRUE(waitForFinish(batch()));
    // A quarter of 200 by 100 is 50 by 25. Had the run started with the field's starting 50
    // percent, the picture would measure 100 by 50.
    EXPECT_EQ(decodedSize(out + QStringLiteral("/wide.png")), QSize(50, 25));
}

TEST_F(BatchWindowTest, ClosingMidRunStopsAfterTheFileInHandWhileANewWindowOpens)
{
    std::unique_ptr<Fifo> held;
    const QString out = subfolder(QStringLiteral("out"));
    choose(tenFiles(2, held), out);
    // With one worker the first picture is finished and the second is held, and nothing after them
    // has begun when the window closes.
    batch().setWorkerCount(1);
    // Held weakly, so that the test itself does not keep the converter alive and can see when it
    // goes.
    std::weak_ptr<BatchConverter> first = window->converter();
    QSignalSpy finished(first.lock().get(), &BatchConverter::finishedChanged);
    batch().start();
    ASSERT_TRUE(held->waitForReader());
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window is gone while its run is still held, so the converter has to outlive it without
    // its help.
    EXPECT_FALSE(window);

    openBatchWindow();
    window = batchWindow();
    ASSERT_TRUE(window);
    // The new window gets a converter of its own. The old one is still alive here, so this
    // compares two real objects and not a new one with null.
    EXPECT_NE(window->converter(), first.lock());
    EXPECT_FALSE(batch().running());
    EXPECT_TRUE(c().count->text().startsWith(QStringLiteral("Choose")));

    // Lets the second file finish, and the stop made by closing takes effect after it.
    ASSERT_TRUE(held->feed(pictureBytes(TestImages::filled(6, 4, Qt::darkGreen), QStringLiteral("public.png"))));
    ASSERT_TRUE(finished.wait(20000));
    // The old converter went with its run's finish.
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.expired());
    // The picture in hand was written in full, and the third to the tenth were never started.
    EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("p1.png"), QStringLiteral("p2.png")}));
}

TEST_F(BatchWindowTest, ThePanelsAskForWhatEachChoiceNeeds)
{
    RecordingOpenPanel::Told told;
    const QString pictures = subfolder(QStringLiteral("pics"));
    writePicture(QStringLiteral("x.png"), TestImages::filled(2, 2, Qt::red), QStringLiteral("public.png"), pictures);
    // The maker below captures this by reference, so giving it a new value changes what the next
    // panel answers without installing another maker.
    std::optional<QList<QUrl>> answer = QList<QUrl>{QUrl::fromLocalFile(pictures)};
    // Puts the recording panel in place of the real one while the guard is in scope, so no real
    // dialog blocks the test.
    PanelMakerGuard guard(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"),
                          [&] { return new RecordingOpenPanel(answer, &told); });
    QTest::mouseClick(c().choose, Qt::LeftButton);
    EXPECT_TRUE(told.files && told.folders && told.multiple);
    EXPECT_EQ(told.types, (QStringList{QStringLiteral("public.image"), QStringLiteral("com.lowmarsh.kolvane.layers")}));
    EXPECT_EQ(told.message, QStringLiteral("Choose a folder, or one or more pictures"));
    EXPECT_EQ(c().count->text(), QStringLiteral("1 picture"));
    // Choosing a folder proposes a Converted folder inside it.
    EXPECT_EQ(c().destination->text(), pictures + QStringLiteral("/Converted"));

    const QString elsewhere = subfolder(QStringLiteral("elsewhere"));
    answer = QList<QUrl>{QUrl::fromLocalFile(elsewhere)};
    QTest::mouseClick(c().change, Qt::LeftButton);
    // The destination has to be a folder, perhaps one that does not exist yet, so files are
    // refused and making a new folder is allowed.
    EXPECT_TRUE(!told.files && told.folders && told.create);
    EXPECT_EQ(told.prompt, QStringLiteral("Save Here"));
    // The chosen folder is used as it is, with no Converted added to it.
    EXPECT_EQ(c().destination->text(), elsewhere);

    // A cancelled panel changes nothing.
    answer.reset();
    QTest::mouseClick(c().change, Qt::LeftButton);
    QTest::mouseClick(c().choose, Qt::LeftButton);
    EXPECT_EQ(c().destination->text(), elsewhere);
    EXPECT_EQ(c().count->text(), QStringLiteral("1 picture"));
}

TEST_F(BatchWindowTest, WithoutAPanelAnAlertSaysSoAndNothingChanges)
{
    // A picture is chosen first because the Change button is disabled without one, and because it
    // gives a count and a destination that have to stay unchanged.
    batch().addFiles({writePicture(QStringLiteral("x.png"), TestImages::filled(2, 2, Qt::red))});
    PanelMakerGuard guard(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), [] { return nullptr; });
    ScriptedPrompter prompter;
    // One answer for each of the two clicks below. Index 0 is OK, the alert's sole button.
    prompter.answer(0).answer(0);
    QTest::mouseClick(c().choose, Qt::LeftButton);
    QTest::mouseClick(c().change, Qt::LeftButton);
    ASSERT_EQ(prompter.alerts().size(), 2);
    for (const Alert &alert : prompter.alerts()) {
        EXPECT_EQ(alert.message, QStringLiteral("The system could not show the window for choosing files."));
        EXPECT_EQ(alert.informativeText, QStringLiteral("If this keeps happening, restarting the computer may help."));
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    }
    EXPECT_EQ(c().count->text(), QStringLiteral("1 picture"));
    // For a single picture the proposed Converted folder lies beside it, here in the fixture's own
    // folder.
    EXPECT_EQ(c().destination->text(), folder + QStringLiteral("/Converted"));
}

// The real dialog: a folder and two files picked by clicks come back as they are on "Open".
TEST_F(BatchWindowTest, TheFilesAndFoldersDialogReturnsAFolderAndFiles)
{
    const QString pick = subfolder(QStringLiteral("pick"));
    QDir(pick).mkdir(QStringLiteral("album"));
    writePicture(QStringLiteral("one.png"), TestImages::filled(2, 2, Qt::red), QStringLiteral("public.png"), pick);
    writePicture(QStringLiteral("two.png"), TestImages::filled(2, 2, Qt::red), QStringLiteral("public.png"), pick);
    writePicture(QStringLiteral("three.png"), TestImages::filled(2, 2, Qt::red), QStringLiteral("public.png"), pick);
    OpenPanel panel;
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(true);
    panel.setAllowsMultipleSelection(true);
    panel.setAllowedContentTypes({QStringLiteral("public.image")});
    panel.setDirectory(pick);
    // Set as the driver's last step. An assertion that fails in the driver leaves just the driver,
    // so this tells whether it got to the end.
    bool drove = false;
    // Registered before the panel runs, because run does not return until the dialog has been
    // closed.
    whenModal("QFileDialog", [&](QWidget *widget) {
        auto *dialog = qobject_cast<FilesAndFoldersDialog *>(widget);
        ASSERT_TRUE(dialog);
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        // The dialog's list fills in the background, so the clicks wait until the album and the
        // three pictures have arrived.
        ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount(list->rootIndex()) == 4; }, 5000));
        // Looks the row up by its name, so the test does not depend on how the dialog sorts. A
        // name that is missing gives an invalid index.
        const auto rowNamed = [&](const QString &name) {
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                if (index.data().toString() == name)
                    return index;
            }
            return QModelIndex();
        };
        const auto click = [&](const QString &name, Qt::KeyboardModifiers modifiers) {
            const QModelIndex index = rowNamed(name);
            ASSERT_TRUE(index.isValid()) << name.toStdString();
            // An item scrolled out of view has no spot in the viewport that a click could hit.
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
        };
        click(QStringLiteral("album"), {});
        // Control adds to the selection, while a plain click would replace it and lose the album.
        click(QStringLiteral("one.png"), Qt::ControlModifier);
        click(QStringLiteral("three.png"), Qt::ControlModifier);
        QPushButton *open = nullptr;
        // The button's text may carry an ampersand that marks its shortcut key, so it is taken out
        // before comparing.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Open"))
                open = button;
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        drove = true;
    });
    ASSERT_TRUE(panel.run());
    EXPECT_TRUE(drove);
    QStringList chosen;
    for (const QUrl &url : panel.urls())
        chosen << url.toLocalFile();
    // Sorted because the order of the selection is not part of what is tested. The picture named
    // two.png was not clicked and must not be in the list.
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{pick + QStringLiteral("/album"), pick + QStringLiteral("/one.png"),
                                   pick + QStringLiteral("/three.png")}));
}

// The window as the user sees it, light and dark: new, JPEG with its quality and "Scale to",
// a run with three problem lines, and finished with "Show in File Manager".
TEST_F(BatchWindowTest, TheWindowStaysInsideTheScreenDuringAndAfterARunWithProblems)
{
    // Fifty pictures, ten of them damaged; the fifth a pipe that holds the run.
    const QString source = subfolder(QStringLiteral("fifty"));
    QList<QUrl> files;
    std::unique_ptr<Fifo> held;
    for (int i = 1; i <= 50; ++i) {
        const QString name = QStringLiteral("picture with a long name %1.png").arg(i);
        // The pipe is the fifth file, so one worker gets through four files and then waits.
        if (i == 5) {
            held = std::make_unique<Fifo>(source, name);
            files << held->url();
        } else if (i % 5 == 1) {
            files << writeBytes(name, "not a picture", source);
        } else {
            files << writePicture(name, TestImages::filled(6, 4, Qt::darkGreen), QStringLiteral("public.png"), source);
        }
    }
    choose(files, subfolder(QStringLiteral("fifty-out")));
    // Makes the held state exact: four files are done, and the first of them is damaged, so the
    // list of problems is already in view.
    batch().setWorkerCount(1);
    const QRect area = WindowGeometry::visibleFrame(window->screen());
    // Checks that the window with its frame lies within the usable part of the screen, and that
    // its visible buttons do too. The label says which stage of the run failed.
    auto inside = [&](const char *when) {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents();
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "×"
                                          << frame.height() << " in " << area.width() << "×" << area.height();
        for (QWidget *button : {static_cast<QWidget *>(c().stop), static_cast<QWidget *>(c().close),
                                static_cast<QWidget *>(c().convert)}) {
            // Stop and the pair of Close and Convert take turns, so the ones hidden at this stage
            // are passed over.
            if (!button->isVisible())
                continue;
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(area.contains(onScreen)) << button->objectName().toStdString();
            // A button clipped by a scrolling parent has a smaller visible region than its own
            // size, even when its position is still on the screen.
            EXPECT_TRUE(button->visibleRegion().boundingRect().size() == button->size()) << "not scrolled away";
        }
    };
    inside("before the run");
    QTest::mouseClick(c().convert, Qt::LeftButton);
    ASSERT_TRUE(held->waitForReader());
    ASSERT_TRUE(waitUntil([&] { return batch().done() == 4; }));
    // The window takes its new height some time after the progress appears, so it is measured once
    // it has reached the size its contents ask for.
    ASSERT_TRUE(waitUntil([&] { return window->height() == window->sizeHint().height(); }));
    inside("during the run");
    QCoreApplication::processEvents();
    EXPECT_FALSE(c().progressLine->visibleRegion().isEmpty()) << "the run's progress is in view";
    ASSERT_TRUE(held->feed(pictureBytes(TestImages::filled(6, 4, Qt::darkGreen), QStringLiteral("public.png"))));
    ASSERT_TRUE(waitForFinish(batch()));
    ASSERT_TRUE(waitUntil([&] { return window->height() == window->sizeHint().height(); }));
    inside("after the run");
    // The damaged files are those with a remainder of 1 when divided by 5: 1, 6, 11 and so on up
    // to 46, ten in all.
    EXPECT_EQ(batch().problems().size(), 10);
    EXPECT_EQ(c().progressLine->text(), QStringLiteral("50 of 50 done, 10 with a note"));
    // Every problem line can be reached: the list scrolls to its last one.
    c().problems->verticalScrollBar()->setValue(c().problems->verticalScrollBar()->maximum());
    // The list sits inside the window's own scrolling area, so both have to be at their ends for
    // the last line to be in view.
    c().scroll->verticalScrollBar()->setValue(c().scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QTextBlock last = c().problems->document()->lastBlock();
    // Number 46 is the last damaged picture, and with one worker the notes come in the order of
    // the files.
    EXPECT_TRUE(last.text().startsWith(QStringLiteral("picture with a long name 46.png: ")));
    const QRect lastLine = c().problems->cursorRect(QTextCursor(last));
    // The cursor's rectangle is in the viewport's coordinates. Touching the viewport is enough,
    // since the last line may be cut at its edge.
    EXPECT_TRUE(c().problems->viewport()->rect().intersects(lastLine));
    EXPECT_FALSE(c().problems->visibleRegion().isEmpty());
}

TEST_F(BatchWindowTest, Screenshots)
{
    // Skipped unless the variable is set, as this test makes pictures for people to look at and
    // compares none of them.
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "KOLVANE_SCREENSHOTS is not set";
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QCoreApplication::processEvents();
        // A new converter supplies the default options, which undo the JPEG and the scaling that
        // the first pass leaves behind, so both looks start the same.
        BatchConverter fresh;
        batch().addFiles({});
        batch().setOptions(fresh.options());
        batch().setSizing(BatchConverter::Sizing::keep);
        WidgetGrab::saveScreenshots(*window, QStringLiteral("batch-new") + look);

        ExportOptions options = batch().options();
        options.type = QStringLiteral("public.jpeg");
        batch().setOptions(options);
        batch().setSizing(BatchConverter::Sizing::percent);
        const QString out = subfolder(QStringLiteral("shots") + look);
        std::unique_ptr<Fifo> held;
        // The first three files are damaged, the fourth converts and the fifth is the pipe. With
        // one worker the run halts at four done and three problem lines, the state wanted for the
        // picture.
        choose(tenFiles(5, held, {QStringLiteral("p1.png"), QStringLiteral("p2.png"), QStringLiteral("p3.png")}), out);
        batch().setOutput(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Pictures/Holiday 2026/Converted")));
        WidgetGrab::saveScreenshots(*window, QStringLiteral("batch-jpeg-scale") + look);

        batch().setWorkerCount(1);
        batch().start();
        ASSERT_TRUE(held->waitForReader());
        ASSERT_TRUE(waitUntil([&] { return batch().done() == 4; }));
        // The lines reach the list a little after the count of files done has changed, so the
        // picture waits until the three are shown.
        ASSERT_TRUE(waitUntil([&] { return c().problems->document()->blockCount() == 3; }, 1000));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*window, QStringLiteral("batch-running") + look);
        ASSERT_TRUE(held->feed(pictureBytes(TestImages::filled(6, 4, Qt::darkGreen), QStringLiteral("public.png"))));
        ASSERT_TRUE(waitForFinish(batch()));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*window, QStringLiteral("batch-finished") + look);
    }
}

