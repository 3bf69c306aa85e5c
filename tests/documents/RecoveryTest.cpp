// Crash-recovery copies: when they are written and deleted, what they hold, what a failure
// does, and how leftover copies are offered and brought back.
#include "documents/support/ImageDocumentsFixture.h"

#include "documents/MessageBoxPrompter.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPrompter.h"
#include "files/KVPFile.h"
#include "model/CanvasModel.h"
#include "platform/codec/PictureType.h"
#include "platform/RunningProcesses.h"
#include "platform/SystemLog.h"
#include "platform/UndoManager.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// This still fits a qint32, whose maximum is 2147483647, so it survives being written to a record
// and read back. leftover() uses it by default, which makes its copies count as those of an ended
// run.
constexpr qint32 endedPid = 2147483000;  // above any pid the kernel hands out

// Collects log lines while it lives by putting its own sink in place of the current one. The sink
// keeps a pointer to this object, so the object must stay where it was made. `lines` is declared
// before m_previous and is therefore ready before the sink is installed.
class LogLines {
public:
    LogLines() : m_previous(SystemLog::setSink([this](const QString &line) { lines << line; })) {}
    // The old sink goes back before `lines` is destroyed, since a destructor's body runs ahead of
    // its members' destruction.
    ~LogLines() { SystemLog::setSink(m_previous); }
    QStringList lines;

private:
    SystemLog::Sink m_previous;
};

// Adds to the fixture a way to make edited documents, to plant copies from other runs and to run
// one copying round on demand. Tests then compare the recovery folder's contents with what they
// expect.
class RecoveryTest : public ImageDocumentsFixture {
protected:
    QString recoveryFolder() const { return recovery->folder; }
    QStringList filesInFolder() const
    {
        return QDir(recoveryFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Goes through a real PNG on disk, so the document has a file and a name before its one edit.
    // Returns null when opening fails, which is why callers assert on the result first.
    ImageDocument *editedDocument(const QString &name)
    {
        ImageDocument *document =
            open(writeFile(name, encoded(TestImages::asymmetric(16, 12), PictureType::png())));
        if (document)
            draw(document);
        return document;
    }
    // A copy left by another run.
    Recovery::Found leftover(const QString &name, const QDateTime &date, qint32 pid = endedPid)
    {
        // A fresh id keeps the planted copy apart from the documents of this run. The static
        // write() is used, so the fixture's Recovery object is not told about the copy and can
        // find it only in the folder.
        const QUuid id = QUuid::createUuid();
        RecoveryInfo info{name, date, pid};
        EXPECT_TRUE(Recovery::write(recoveryFolder(), id, CanvasModel::blank(8, 6)->snapshot(), std::nullopt, info));
        return Recovery::Found{recovery->packagePath(id), info};
    }
    // Plays one round of the periodic copying by hand. Draining afterwards matters: the file
    // checks that follow would otherwise race with the recovery queue.
    void tick()
    {
        recovery->copyEdited();
        drain();
    }
};

TEST_F(RecoveryTest, AnEditedDocumentIsCopiedOnceUntilItChangesAgain)
{
    EXPECT_EQ(Recovery::defaultFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/Kolvane/Recovery");
    ImageDocument *document = editedDocument(QStringLiteral("Holiday.png"));
    ASSERT_TRUE(document);
    tick();
    const QString name = Recovery::fileName(document->recoveryID);
    EXPECT_EQ(name, document->recoveryID.toString(QUuid::WithoutBraces).toUpper());
    // The listing is sorted by name, so the .json record comes before the .kvp package of the same
    // id.
    EXPECT_EQ(filesInFolder(), (QStringList{name + ".json", name + ".kvp"}));

    // Nothing changed: the next tick writes nothing (the removed files stay away).
    for (const QString &file : filesInFolder())
        QFile::remove(QDir(recoveryFolder()).filePath(file));
    tick();
    EXPECT_TRUE(filesInFolder().isEmpty());

    draw(document);
    tick();
    EXPECT_EQ(filesInFolder(), (QStringList{name + ".json", name + ".kvp"}));
    QFile package(recovery->packagePath(document->recoveryID));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    Result<KVPFile::Contents> contents = KVPFile::read(package.readAll());
    ASSERT_TRUE(contents);
    // The picture's first layer, the one drawn by editedDocument() and the one drawn above make
    // three, so the second copy holds the latest state and not the first edit alone.
    EXPECT_EQ(contents->snapshot.frames.first().layers.size(), 3);
}

TEST_F(RecoveryTest, TheRecordHoldsNameDateAndPidAndTheFolderIsOwnerOnly)
{
    ImageDocument *document = editedDocument(QStringLiteral("Holiday.png"));
    ASSERT_TRUE(document);
    // Taken before the copy is written, so the recorded date can only be equal or later. The 60
    // second tolerance below covers a slow run.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    tick();
    QFile record(QDir(recoveryFolder()).filePath(Recovery::fileName(document->recoveryID) + ".json"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(record.readAll()).object();
    // QJsonObject returns its keys sorted, so this order says nothing about the order in the file.
    // The comparison also fails on an additional key.
    EXPECT_EQ(object.keys(), (QStringList{"date", "name", "pid"}));
    EXPECT_EQ(object.value("name").toString(), "Holiday");
    EXPECT_EQ(object.value("pid").toInt(), ::getpid());
    ASSERT_TRUE(object.value("date").isDouble());
    const double expected = RecoveryInfo::referenceDate().secsTo(before);
    EXPECT_NEAR(object.value("date").toDouble(), expected, 60);
    EXPECT_GT(object.value("date").toDouble(), 7e8);  // not Unix time: that would be 1.7e9
    EXPECT_LT(object.value("date").toDouble(), 1.5e9);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(recoveryFolder()).constData(), &info), 0);
    // The mask drops the file type bits that stat() also puts in st_mode and leaves the
    // permissions: 0700 gives the owner full access and group and others none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RecoveryTest, NoCopyForADocumentCleanAgainOrWhileAButtonIsDown)
{
    ImageDocument *document = editedDocument(QStringLiteral("a.png"));
    ASSERT_TRUE(document);
    // Captured by reference below, so changing this variable is enough to press or release the
    // button between ticks.
    bool pressed = true;
    recovery->mouseButtonsDown = [&pressed] { return pressed; };
    tick();
    EXPECT_TRUE(filesInFolder().isEmpty());
    document->undoManager()->undo();  // clean again before any tick
    pressed = false;
    // The button is up now, so only the undone edit can keep a copy from being written. The first
    // tick tested the other reason, an edited document with the button down.
    tick();
    EXPECT_TRUE(filesInFolder().isEmpty());
    // Saved within the interval (what a save tells the document): no copy either.
    draw(document);
    // The new layer is still in the picture, but the document no longer counts as edited, and that
    // is what decides whether it gets a copy.
    document->updateChangeCount({ChangeKind::cleared});
    tick();
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(RecoveryTest, AFailedWriteLogsOneLineAndTheNextTickTriesAgain)
{
    LogLines log;
    ImageDocument *document = editedDocument(QStringLiteral("a.png"));
    ASSERT_TRUE(document);
    // A file where the folder should be (root writes anywhere else).
    QFile blocker(recoveryFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tick();
    // An assertion and not an expectation, because first() below must not run on an empty list.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines.first().startsWith("Kolvane could not write a recovery copy: ")) << log.lines.first().toStdString();
    // A failed write leaves the document out of copied(), and the tick below tries it again
    // although nothing was drawn in between.
    EXPECT_FALSE(recovery->copied().contains(document->recoveryID));
    tick();
    EXPECT_EQ(log.lines.size(), 2);
    // With the blocking file gone, the third tick can create the folder. It writes the record and
    // package without a new edit and adds no log line, so the count stays at 2.
    QFile::remove(recoveryFolder());
    tick();
    EXPECT_EQ(log.lines.size(), 2);
    EXPECT_EQ(filesInFolder().size(), 2);
}

TEST_F(RecoveryTest, StopDeletesThisRunsCopiesAndClosingForgetsOne)
{
    ImageDocument *first = editedDocument(QStringLiteral("a.png"));
    ImageDocument *second = editedDocument(QStringLiteral("b.png"));
    ASSERT_TRUE(first && second);
    recovery->start();
    EXPECT_TRUE(recovery->isStarted());
    tick();
    // Two edited documents with a record and a package each make four files. Closing the first
    // takes its pair away and leaves two.
    EXPECT_EQ(filesInFolder().size(), 4);
    first->close();
    drain();
    EXPECT_EQ(filesInFolder().size(), 2);
    const Recovery::Found old = leftover(QStringLiteral("Earlier"), QDateTime::currentDateTimeUtc());
    // The folder holds four files here: the pair of the second document, which is still open, and
    // the planted pair. Stopping removes the first of these pairs only.
    recovery->stop();
    EXPECT_FALSE(recovery->isStarted());
    // Only the earlier run's copy is left.
    EXPECT_EQ(filesInFolder().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(old.file));
}

TEST_F(RecoveryTest, ScanOffersOnlyReadableCopiesOfEndedRunsOldestFirst)
{
    // One base time for all copies, so their order depends on the day offsets alone. They are
    // written newest, oldest, middle, so the expected order cannot come from the order of
    // creation.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Recovery::Found newest = leftover(QStringLiteral("Newest"), now);
    const Recovery::Found oldest = leftover(QStringLiteral("Oldest"), now.addDays(-2));
    const Recovery::Found middle = leftover(QStringLiteral("Middle"), now.addDays(-1));
    // This process is running, so its pid marks the copy as one of a live run and keeps it out of
    // the scan.
    leftover(QStringLiteral("Mine"), now, qint32(::getpid()));
    // A package without its record, and a record with a text pid.
    const Recovery::Found noRecord = leftover(QStringLiteral("No record"), now);
    // Dropping three characters turns "ID.kvp" into "ID.", and adding "json" gives the path of the
    // matching record.
    QFile::remove(noRecord.file.chopped(3) + "json");
    const Recovery::Found textPid = leftover(QStringLiteral("Text pid"), now);
    QFile record(textPid.file.chopped(3) + "json");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    // Name and date are well formed, so the quoted pid is the only reason left to refuse this
    // record.
    record.write(R"({"name":"Text pid","date":700000000,"pid":"12"})");
    record.close();

    const QList<Recovery::Found> found = recovery->scan();
    // Six copies were planted. The one with this process's pid, the one without a record and the
    // one with the text pid drop out, which leaves three.
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found.at(0).info.name, "Oldest");
    EXPECT_EQ(found.at(1).info.name, "Middle");
    EXPECT_EQ(found.at(2).info.name, "Newest");
    EXPECT_EQ(found.at(2).file, newest.file);

    ScriptedPrompter prompter;
    // Two answers for the two offers below: the first presses the button that postpones, the
    // second closes the alert without choosing.
    prompter.choose(QStringLiteral("Ask Next Time")).dismiss();
    recovery->offerRecovery();
    recovery->offerRecovery();
    ASSERT_EQ(prompter.alerts().size(), 2);
    const Alert &alert = prompter.alerts().first();
    EXPECT_EQ(alert.message, "Recover 3 unsaved pictures?");
    // The scan puts the oldest first, so index 2 is the newest copy, and its date is the one the
    // alert shows, in local time.
    EXPECT_EQ(alert.informativeText,
              "Kolvane didn't quit normally. The last copy is from " +
                  QLocale::system().toString(found.at(2).info.date.toLocalTime(), QLocale::ShortFormat) +
                  ". Recovered pictures open as new, unsaved ones; your original files are unchanged.");
    EXPECT_EQ(alert.buttons, (QStringList{"Recover", "Ask Next Time", "Discard"}));
    // An index into the buttons above, counted from 0: 2 is "Discard".
    EXPECT_EQ(alert.destructive, 2);
    EXPECT_FALSE(alert.window);
    drain();
    EXPECT_EQ(recovery->scan().size(), 3);  // neither answer touched the copies
    EXPECT_TRUE(QFileInfo::exists(textPid.file));
    EXPECT_TRUE(QFileInfo::exists(oldest.file) && QFileInfo::exists(middle.file));
}

TEST_F(RecoveryTest, RecordsThatDoNotDecodeAreNeverOffered)
{
    // The first two rows show that a complete record decodes and that an unknown key does no harm.
    // The others each break one thing: a missing pid, a wrong type, a fraction, a value out of
    // range or a wrong outer shape. For example, 3000000000 is above the qint32 maximum of
    // 2147483647, and 1e400 is beyond what a double can hold.
    const struct {
        const char *json;
        bool decodes;
    } cases[] = {
        {R"({"name":"a","date":7e8,"pid":12})", true},
        {R"({"name":"a","date":7e8,"pid":12,"other":true})", true},
        {R"({"name":"a","date":7e8})", false},
        {R"({"name":1,"date":7e8,"pid":12})", false},
        {R"({"name":"a","date":"today","pid":12})", false},
        {R"({"name":"a","date":7e8,"pid":12.5})", false},
        {R"({"name":"a","date":7e8,"pid":3000000000})", false},
        {R"({"name":"a","date":1e400,"pid":12})", false},
        {R"(["a"])", false},
        {"not json", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecoveryInfo::fromJSON(c.json).has_value(), c.decodes) << c.json;
    // A slash in the name and a negative pid must come back unchanged from a round trip. The date
    // lies a whole number of seconds after the reference date.
    const RecoveryInfo info{QStringLiteral("a/b"), RecoveryInfo::referenceDate().addSecs(3600), -4};
    EXPECT_EQ(RecoveryInfo::fromJSON(info.toJSON()), info);
}

TEST_F(RecoveryTest, ACopyOfARunningInstanceIsNotOfferedUntilItEnds)
{
    // A process whose executable is named like ours.
    const QString ours = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString fakeFolder = TestImages::freshFolder(QStringLiteral("fake-instance"));
    const QString fake = fakeFolder + QLatin1Char('/') + ours;
    // QFile::copy() does not overwrite, so a file left by an earlier run would make the copy fail.
    QFile::remove(fake);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    QProcess instance;
    instance.start(fake, {QStringLiteral("30")});
    ASSERT_TRUE(instance.waitForStarted());
    const qint32 pid = qint32(instance.processId());
    leftover(QStringLiteral("Live"), QDateTime::currentDateTimeUtc(), pid);
    EXPECT_TRUE(recovery->scan().isEmpty());
    // Its program file replaced on disk (an update): still our program.
    ASSERT_TRUE(QFile::remove(fake));
    EXPECT_EQ(RunningProcesses::executableName(pid), ours);
    EXPECT_TRUE(recovery->scan().isEmpty());
    instance.kill();
    // Waiting also collects the ended child. Until then its pid would still be in the process
    // table, and the scan below could meet it there.
    instance.waitForFinished();
    ASSERT_EQ(recovery->scan().size(), 1);
    EXPECT_EQ(recovery->scan().first().info.name, "Live");

    // A pid that now runs something else does not protect the copy either.
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    leftover(QStringLiteral("Other"), QDateTime::currentDateTimeUtc(), qint32(other.processId()));
    // The two are "Live", whose process has ended, and "Other", whose process is running under the
    // name sleep and not under ours.
    EXPECT_EQ(recovery->scan().size(), 2);
    other.kill();
    other.waitForFinished();
}

TEST_F(RecoveryTest, RecoverOpensEditedUntitledCopiesAndReplacesTheirPairs)
{
    // A minute older than the second copy, so it is opened first and the documents come in the
    // order of `names` below.
    const Recovery::Found first = leftover(QStringLiteral("Holiday"), QDateTime::currentDateTimeUtc().addSecs(-60));
    const Recovery::Found second = leftover(QStringLiteral("Trip"), QDateTime::currentDateTimeUtc());
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Recover"));
    recovery->offerRecovery();
    drain();
    ASSERT_EQ(controller->documents().size(), 2);
    QStringList expectedFiles;
    const QStringList names{QStringLiteral("Holiday (recovered)"), QStringLiteral("Trip (recovered)")};
    for (int i = 0; i < 2; ++i) {
        auto *document = qobject_cast<ImageDocument *>(controller->documents().at(i));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->displayName(), names.at(i));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(document->fileURL().isEmpty());
        EXPECT_EQ(document->fileType(), PictureType::png());
        EXPECT_EQ(document->editSerial, 1);
        // The planted canvas is 8 by 6, so this width shows that the content came from the
        // package.
        EXPECT_EQ(document->canvas()->width, 8);
        ASSERT_EQ(document->windowControllers().size(), 1);
        EXPECT_TRUE(document->windowControllers().first()->window()->isVisible());
        // The names come from the new documents' ids, not from the planted copies, so the
        // comparison below holds only if new pairs have taken the place of the old ones.
        expectedFiles << Recovery::fileName(document->recoveryID) + ".json"
                      << Recovery::fileName(document->recoveryID) + ".kvp";
    }
    // The ids are random, so the expected names must be sorted to match the sorted listing.
    expectedFiles.sort();
    // No tick ran in this test: the new pairs were written by the recovery itself, so the pictures
    // are not left without a copy once the old ones are deleted.
    EXPECT_EQ(filesInFolder(), expectedFiles);
    EXPECT_FALSE(QFileInfo::exists(first.file));
    EXPECT_FALSE(QFileInfo::exists(second.file));
}

TEST_F(RecoveryTest, ACopyThatFailsToOpenIsPresentedAndStays)
{
    const Recovery::Found good = leftover(QStringLiteral("Good"), QDateTime::currentDateTimeUtc());
    // Ten seconds older, so it comes before the good copy, and its failure must not keep the next
    // one from opening.
    const Recovery::Found bad = leftover(QStringLiteral("Bad"), QDateTime::currentDateTimeUtc().addSecs(-10));
    QFile broken(bad.file);
    // Opening for writing empties the package. Its record stays valid, so the copy is still
    // offered and fails only when it is opened.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a package");
    broken.close();
    ScriptedPrompter prompter;
    // The first answer is for the offer, the second presses button 0, "OK", in the alert about the
    // copy that failed.
    prompter.choose(QStringLiteral("Recover")).answer(0);
    recovery->offerRecovery();
    drain();
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().at(0).message, "Recover 2 unsaved pictures?");
    EXPECT_EQ(prompter.alerts().at(1).buttons, QStringList{"OK"});
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->displayName(), "Good (recovered)");
    EXPECT_TRUE(QFileInfo::exists(bad.file));
    EXPECT_FALSE(QFileInfo::exists(good.file));
}

TEST_F(RecoveryTest, DiscardDeletesEveryOfferedCopy)
{
    const Recovery::Found only = leftover(QStringLiteral("Holiday"), QDateTime::currentDateTimeUtc());
    // Carries the pid of this running process, so it is not offered, and discarding must leave it
    // alone.
    const Recovery::Found live = leftover(QStringLiteral("Mine"), QDateTime::currentDateTimeUtc(), qint32(::getpid()));
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Discard"));
    recovery->offerRecovery();
    drain();
    ASSERT_EQ(prompter.alerts().size(), 1);
    // A single copy is offered by its name, where several are offered by their count.
    EXPECT_EQ(prompter.alerts().first().message, "Recover “Holiday”?");
    EXPECT_FALSE(QFileInfo::exists(only.file));
    EXPECT_FALSE(QFileInfo::exists(only.file.chopped(3) + "json"));
    EXPECT_TRUE(QFileInfo::exists(live.file));
}

TEST_F(RecoveryTest, TheRecoveryAlertOnScreen)
{
    for (int i = 0; i < 3; ++i)
        leftover(QStringLiteral("Picture %1").arg(i), QDateTime::currentDateTimeUtc().addSecs(-i));
    MessageBoxPrompter real;
    Prompter *previous = Prompter::install(&real);
    // Set up before the offer, because the callback has to run inside the event loop of the open
    // box.
    whenModal("QMessageBox", [](QWidget *box) {
        QApplication::processEvents();
        QPushButton *discard = nullptr;
        for (QPushButton *button : box->findChildren<QPushButton *>())
            if (button->text() == "Discard")
                discard = button;
        ASSERT_TRUE(discard);
        EXPECT_TRUE(discard->property("destructive").toBool());
        saveScreenshots(box, QStringLiteral("recovery-alert"));
        QTest::keyClick(box, Qt::Key_Escape);  // no "Cancel": a dismissal
    });
    recovery->offerRecovery();
    // The real prompter is a local object, so the previous one must be back in place before this
    // test returns.
    Prompter::install(previous);
    drain();
    EXPECT_EQ(recovery->scan().size(), 3);
}

} // namespace

// A recovered picture left unsaved is copied under its recovered name; recovered from that copy
// at the next start, it keeps the one mark, start after start.
TEST_F(RecoveryTest, APictureRecoveredAgainKeepsOneMark)
{
    Recovery::Found copy = leftover(QStringLiteral("Holiday"), QDateTime::currentDateTimeUtc().addSecs(-60));
    // Each round plays one program start: recover the single copy, check its name, then replace it
    // with what an ended run would have left.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        ScriptedPrompter prompter;
        prompter.choose(QStringLiteral("Recover"));
        recovery->offerRecovery();
        drain();
        ASSERT_EQ(controller->documents().size(), 1);
        auto *document = qobject_cast<ImageDocument *>(controller->documents().first());
        ASSERT_TRUE(document);
        // In round 0 "Holiday" gains the mark. In rounds 1 and 2 the copy is already called
        // "Holiday (recovered)" and must not become "Holiday (recovered) (recovered)".
        EXPECT_EQ(document->displayName(), QStringLiteral("Holiday (recovered)"));
        QFile record(QDir(recoveryFolder()).filePath(Recovery::fileName(document->recoveryID) + ".json"));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        const QString name = QJsonDocument::fromJson(record.readAll()).object().value("name").toString();
        EXPECT_EQ(name, QStringLiteral("Holiday (recovered)"));
        record.close();
        // The run ends with the picture unsaved: what the next start finds is that copy, left
        // by an ended run.
        const QDateTime date = QDateTime::currentDateTimeUtc();
        document->close();
        drain();
        for (const QString &file : filesInFolder())
            QFile::remove(QDir(recoveryFolder()).filePath(file));
        // Written under the name read from the record and with the pid of an ended run. With this
        // process's own pid the next round would be offered nothing.
        copy = leftover(name, date);
    }
}
