/*
 * Drives a folder browser through folders on disk and checks which file is the target, which files
 * are listed, which pictures are read, and which are handed to the window. A typical test picks
 * the settings, makes a folder, opens one file and lets the pending work settle, then moves and
 * compares the recorded changes, shows and reads with the expected ones. Some tests hold a read
 * half-way, so that a move, a stop, a reopening or the destruction surely falls while it is
 * running. The last two tests check the size limit for reading ahead, which needs no browser
 * instance.
 */
#include "ViewerFixture.h"

#include "objects/PhotoRef.h"
#include "support/PictureHeaders.h"
#include "support/TestImages.h"
#include "viewer/FolderBrowser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

using namespace ViewerFixture;

namespace {

class FolderBrowsing : public BrowserTest {
protected:
    // Opens the browser on one file of the folder and lets the listing arrive.
    void browse(const QString &name)
    {
        // m_folder must be set before this call, because the URL is built from it.
        m_browser->open(url(m_folder, name));
        settle(*m_browser);
        // Cleared only after settling, so what is recorded from here on comes from the test's own
        // moves. m_reads is left alone: reads made ahead during the opening still count until a
        // test resets them.
        m_changes = 0;
        m_shown.clear();
    }
    // An empty string stands for no target, so a comparison with a file name fails instead of
    // dereferencing nothing.
    QString target() const { return m_browser->target() ? m_browser->target()->fileName() : QString(); }
    // Sorted, so that comparisons do not depend on the order in which the cache returns its keys.
    QStringList cached() const
    {
        QStringList out = names(m_browser->cache().keys());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A failed open records a fatal failure but leaves only this helper; the calling test runs on. The
// bytes are on disk on return, since the QFile is closed when it goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(FolderBrowsing, GoToRefusesTheTargetAndIndicesOutsideTheList)
{
    m_folder = makeFolder({"a.png", "b.png", "c.png"});
    browse(QStringLiteral("b.png"));
    ASSERT_EQ(names(m_browser->files()), (QStringList{"a.png", "b.png", "c.png"}));
    // Remembered because a refused move must not turn the direction either, as that decides which
    // neighbour is read ahead.
    const int direction = m_browser->direction();
    // With b.png as the target, 1 is its own index; -1 and 3 lie just outside the valid range 0 to
    // 2, and the others far outside it.
    for (const int index : {1, -1, 3, 1000, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(m_browser->goTo(index));
        EXPECT_EQ(target(), QStringLiteral("b.png"));
        EXPECT_EQ(m_browser->files().size(), 3);
        EXPECT_EQ(m_browser->direction(), direction);
        EXPECT_EQ(m_changes, 0);
    }
}

TEST_F(FolderBrowsing, StepsStopAtEitherEndWithoutWrapping)
{
    m_folder = makeFolder({"a.png", "b.png", "c.png"});
    browse(QStringLiteral("c.png"));
    // A step that cannot move at all returns false and leaves the target alone.
    EXPECT_FALSE(m_browser->step(1));
    EXPECT_EQ(target(), QStringLiteral("c.png"));
    browse(QStringLiteral("a.png"));
    EXPECT_FALSE(m_browser->step(-1));
    EXPECT_EQ(target(), QStringLiteral("a.png"));
    // A step that is too long is cut to the end of the list: from index 0, 5 steps lead to index 2
    // and still count as a move.
    EXPECT_TRUE(m_browser->step(5));
    EXPECT_EQ(target(), QStringLiteral("c.png"));
    EXPECT_EQ(m_browser->direction(), 1);
    // The most negative int ends at index 0 like any other long step back. Code that negated it to
    // get a distance would overflow.
    EXPECT_TRUE(m_browser->step(std::numeric_limits<int>::min()));
    EXPECT_EQ(target(), QStringLiteral("a.png"));
    EXPECT_EQ(m_browser->direction(), -1);
}

TEST_F(FolderBrowsing, BeforeTheListingTheListIsTheTargetAlone)
{
    m_folder = makeFolder({"a.png", "b.png", "c.png"});
    // open() sets the target at once, while the listing comes in later. Nothing is settled yet
    // here, so the list has one entry and both steps have nowhere to go.
    m_browser->open(url(m_folder, QStringLiteral("b.png")));
    EXPECT_EQ(names(m_browser->files()), QStringList{"b.png"});
    EXPECT_EQ(names(m_browser->recent()), QStringList{"b.png"});
    EXPECT_FALSE(m_browser->isListed());
    EXPECT_FALSE(m_browser->step(1));
    EXPECT_FALSE(m_browser->step(-1));
    settle(*m_browser);
    EXPECT_TRUE(m_browser->isListed());
    EXPECT_EQ(m_browser->files().size(), 3);
    EXPECT_TRUE(m_shown.isEmpty());  // the window already shows it
}

// A file the listing leaves out is put back where its name belongs, so browsing goes on from
// its place.
TEST_F(FolderBrowsing, AFileTheListingLeavesOutIsInsertedInNameOrder)
{
    // The defaults are shared beyond this test, so the old value is read first and put back at the
    // end. With videos switched off, the listing leaves out d.mp4.
    DefaultsStore *defaults = ToolSettings::sharedDefaults();
    const auto before = defaults->value(QStringLiteral("LMIncludeVideos"));
    ASSERT_TRUE(defaults->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(false)).has_value());

    m_folder = makeFolder({"a.png", "c.png", "e.png"});
    // Three reasons for being left out are covered: a symbolic link, a video while videos are off,
    // and a hidden file.
    ASSERT_TRUE(QFile::link(m_folder + QStringLiteral("/a.png"), m_folder + QStringLiteral("/b-link.png")));
    writeBytes(m_folder + QStringLiteral("/d.mp4"), "not really a movie");
    writePicture(m_folder + QStringLiteral("/.hidden.png"), Qt::black);
    struct Case {
        const char *name;
        QStringList expected;
    };
    const QList<Case> cases{
        {"b-link.png", {"a.png", "b-link.png", "c.png", "e.png"}},
        {"d.mp4", {"a.png", "c.png", "d.mp4", "e.png"}},
        {".hidden.png", {".hidden.png", "a.png", "c.png", "e.png"}},
    };
    // Each pass opens the folder anew, so only the file just opened is inserted: b-link.png is no
    // longer in the list expected for d.mp4.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        browse(QString::fromUtf8(c.name));
        EXPECT_EQ(names(m_browser->files()), c.expected);
        EXPECT_EQ(target(), QString::fromUtf8(c.name));
        EXPECT_TRUE(m_browser->isListed());
    }
    // The inserted file takes part in stepping: b-link.png sits at index 1, so one step forward
    // reaches c.png at index 2.
    browse(QStringLiteral("b-link.png"));
    EXPECT_TRUE(m_browser->step(1));
    EXPECT_EQ(target(), QStringLiteral("c.png"));

    // A key that had no value before is removed again rather than left with an explicit one.
    if (before)
        (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), *before);
    else
        (void)defaults->remove(QStringLiteral("LMIncludeVideos"));
}

TEST_F(FolderBrowsing, AFolderThatCannotBeListedReportsNoAccessOnce)
{
    const QString gone = TestImages::freshFolder(QStringLiteral("gone"));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // Opened directly, because browse() would set m_changes back to 0 and hide a change reported
    // by the failed listing.
    m_browser->open(url(gone, QStringLiteral("x.png")));
    settle(*m_browser);
    EXPECT_EQ(m_noAccess, 1);
    // The list stays as it was before the listing: the target alone, not marked as listed, with no
    // neighbour to step to.
    EXPECT_EQ(names(m_browser->files()), QStringList{"x.png"});
    EXPECT_EQ(target(), QStringLiteral("x.png"));
    EXPECT_FALSE(m_browser->isListed());
    EXPECT_EQ(m_changes, 0);
    EXPECT_FALSE(m_browser->step(1));
}

TEST_F(FolderBrowsing, AfterStopLateResultsChangeNothing)
{
    m_folder = makeFolder({"a.png", "b.png", "c.png"});
    // A listing that arrives after stop.
    m_browser->open(url(m_folder, QStringLiteral("a.png")));
    // Stopped before anything has settled, so the listing result finds a browser that no longer
    // wants it. It must not bring back the target or the list.
    m_browser->stop();
    settle(*m_browser);
    EXPECT_TRUE(m_browser->files().isEmpty());
    EXPECT_FALSE(m_browser->target());
    EXPECT_FALSE(m_browser->isListed());
    EXPECT_EQ(m_changes, 0);

    // A load that finishes after stop.
    browse(QStringLiteral("a.png"));
    // Holding the read keeps the load of c.png unfinished until release() is called, so stop()
    // falls in the middle of it.
    m_reads.hold(QStringLiteral("c.png"));
    ASSERT_TRUE(m_browser->goTo(2));
    // Without this wait the load might still be queued when stop() comes, and the case of a
    // running load that finishes late would not be tested.
    ASSERT_TRUE(waitUntil([&] { return m_reads.started(QStringLiteral("c.png")); }));
    m_browser->stop();
    m_reads.release();
    settle(*m_browser);
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_TRUE(m_browser->cache().isEmpty());
    EXPECT_TRUE(m_browser->files().isEmpty());
    EXPECT_TRUE(m_browser->recent().isEmpty());
}

TEST_F(FolderBrowsing, ReadsAheadOnlyTheNextFileInTheDirectionOfTravel)
{
    // The first argument switches reading ahead, the second keeps the picture seen last. Here only
    // the neighbour ahead may be cached besides the target.
    useSettings(true, false);
    m_folder = makeFolder({"a.png", "b.png", "c.png", "d.png", "e.png"});
    browse(QStringLiteral("c.png"));
    // c.png itself is not read, since the window already shows the file it opened. The direction
    // is forward at the start, so the neighbour is d.png.
    EXPECT_EQ(m_reads.opened(), QStringList{"d.png"});
    m_reads.reset();

    ASSERT_TRUE(m_browser->step(1));
    // d was read ahead: it shows at once, and e is read ahead next.
    EXPECT_EQ(m_shown, QStringList{"d.png"});
    settle(*m_browser);
    EXPECT_EQ(m_reads.opened(), QStringList{"e.png"});
    EXPECT_EQ(cached(), (QStringList{"d.png", "e.png"}));
    m_reads.reset();

    // Turning round makes b.png the neighbour. c.png was opened but never loaded by the browser,
    // so it is read now, before b.png because the target comes first. d.png and e.png are dropped
    // from the cache.
    ASSERT_TRUE(m_browser->step(-1));
    EXPECT_EQ(m_browser->direction(), -1);
    settle(*m_browser);
    EXPECT_EQ(m_shown, (QStringList{"d.png", "c.png"}));
    EXPECT_EQ(m_reads.opened(), (QStringList{"c.png", "b.png"}));
    EXPECT_EQ(cached(), (QStringList{"b.png", "c.png"}));
}

// Pictures of 60,000,000 pixels or more over all their images are loaded only when shown.
TEST_F(FolderBrowsing, LargePicturesAreNotReadAhead)
{
    useSettings(true, false);
    m_folder = makeFolder({"a.png"});
    // Pixels are counted as width times height times images: 8000 x 8000 is 64,000,000, ten frames
    // of 3000 x 2000 are exactly 60,000,000, and nine are 54,000,000. Only the last stays below
    // the limit.
    writeBytes(m_folder + QStringLiteral("/b-8000x8000.png"), PictureHeaders::png(8000, 8000));
    writeBytes(m_folder + QStringLiteral("/c-10-frames.gif"), PictureHeaders::gif(3000, 2000, 10));
    writeBytes(m_folder + QStringLiteral("/d-9-frames.gif"), PictureHeaders::gif(3000, 2000, 9));
    for (const char *name : {"b-8000x8000.png", "c-10-frames.gif", "d-9-frames.gif"})
        m_reads.standIn(QString::fromLatin1(name));
    struct Case {
        const char *from;
        const char *next;
        bool readAhead;
    };
    const QList<Case> cases{{"a.png", "b-8000x8000.png", false},
                            {"b-8000x8000.png", "c-10-frames.gif", false},
                            {"c-10-frames.gif", "d-9-frames.gif", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.next);
        // Reset before browse(), because the read ahead being counted happens during the opening.
        m_reads.reset();
        browse(QString::fromLatin1(c.from));
        EXPECT_EQ(m_reads.opens(QString::fromLatin1(c.next)), c.readAhead ? 1 : 0);
        // A neighbour that is too large to read ahead is no failure and stays in the list.
        EXPECT_EQ(m_browser->files().size(), 4);
    }
    // As the target it is loaded all the same.
    browse(QStringLiteral("a.png"));
    m_reads.reset();
    ASSERT_TRUE(m_browser->step(1));
    settle(*m_browser);
    EXPECT_EQ(m_reads.opens(QStringLiteral("b-8000x8000.png")), 1);
    EXPECT_EQ(m_shown, QStringList{"b-8000x8000.png"});
}

TEST_F(FolderBrowsing, ThePictureSeenLastIsKeptAndShownAgainWithoutALoad)
{
    useSettings(false, true);
    m_folder = makeFolder({"a.png", "b.png", "c.png"});
    browse(QStringLiteral("a.png"));
    // Neither a neighbour nor the opened file is read: reading ahead is off, and the window
    // already shows a.png.
    EXPECT_TRUE(m_reads.opened().isEmpty());
    ASSERT_TRUE(m_browser->step(1));
    settle(*m_browser);
    EXPECT_EQ(m_shown, QStringList{"b.png"});
    // a comes in behind b.
    EXPECT_EQ(m_reads.opened(), (QStringList{"b.png", "a.png"}));
    EXPECT_EQ(cached(), (QStringList{"a.png", "b.png"}));
    m_reads.reset();

    // Nothing is settled between the step and the next check, so a.png has to be shown from within
    // step() itself.
    ASSERT_TRUE(m_browser->step(-1));
    EXPECT_EQ(m_shown, (QStringList{"b.png", "a.png"}));  // at once, from the cache
    settle(*m_browser);
    EXPECT_TRUE(m_reads.opened().isEmpty());
    EXPECT_EQ(cached(), (QStringList{"a.png", "b.png"}));
    // The file visited last stands at the end, without duplicates: opening a.png gives a, the step
    // gives a, b, and going back moves a behind b.
    EXPECT_EQ(names(m_browser->recent()), (QStringList{"b.png", "a.png"}));
}

TEST_F(FolderBrowsing, WithoutReadAheadOrCacheBehindOnlyTheTargetIsKept)
{
    useSettings(false, false);
    m_folder = makeFolder({"a.png", "b.png", "c.png", "d.png"});
    browse(QStringLiteral("a.png"));
    // Replaces the fixture's handler, so it must record the shows itself. The check inside it
    // requires the previous picture to have left the cache by the time the new one is shown, not
    // just after settling.
    m_browser->onShow = [this](const PictureFile &picture) {
        m_shown.append(picture.url.fileName());
        EXPECT_EQ(cached(), QStringList{picture.url.fileName()});
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_browser->step(1));
        settle(*m_browser);
        EXPECT_EQ(cached(), QStringList{target()});
    }
    ASSERT_TRUE(m_browser->step(-1));
    settle(*m_browser);
    EXPECT_EQ(m_shown, (QStringList{"b.png", "c.png", "d.png", "c.png"}));
    // c.png is read twice, because nothing was kept when d.png became the target.
    EXPECT_EQ(m_reads.opened(), (QStringList{"b.png", "c.png", "d.png", "c.png"}));
}

TEST_F(FolderBrowsing, ACachedFileRewrittenOnDiskIsLoadedAgain)
{
    useSettings(false, true);
    m_folder = makeFolder({"a.png", "b.png"});
    const QString a = m_folder + QStringLiteral("/a.png");
    // Set a minute back, so that the rewrite below gets a clearly different time even where the
    // file system stores times coarsely.
    setModified(a, QDateTime::currentDateTime().addSecs(-60));
    browse(QStringLiteral("a.png"));
    ASSERT_TRUE(m_browser->step(1));
    settle(*m_browser);
    // This one read is a.png being cached behind b.png; the opening did not read it.
    ASSERT_EQ(m_reads.opens(QStringLiteral("a.png")), 1);

    // The new width of 12 tells the rewritten picture from the old one when it is shown.
    writePicture(a, Qt::green, 12, 9);
    setModified(a, QDateTime::currentDateTime());
    PictureFile shown;
    m_browser->onShow = [&](const PictureFile &picture) { shown = picture; };
    ASSERT_TRUE(m_browser->step(-1));
    settle(*m_browser);
    // The second read shows that the cached copy was not used once the file had changed.
    EXPECT_EQ(m_reads.opens(QStringLiteral("a.png")), 2);
    EXPECT_EQ(shown.snapshot.width, 12);
}

TEST_F(FolderBrowsing, AFailingTargetIsSkippedInTheDirectionOfTravel)
{
    useSettings(false, false);
    m_folder = makeFolder({"a.png", "c.png"});
    struct Case {
        const char *from;
        int step;
        const char *next;
    };
    // b.png lies between the two good files, so the direction decides the outcome: from a.png the
    // skip must end at c.png, from c.png at a.png.
    for (const Case &c : {Case{"a.png", 1, "c.png"}, Case{"c.png", -1, "a.png"}}) {
        SCOPED_TRACE(c.from);
        writeBytes(m_folder + QStringLiteral("/b.png"), "not a picture at all");
        browse(QString::fromLatin1(c.from));
        // The listing goes by name, so the broken file counts until a load has failed.
        ASSERT_EQ(m_browser->files().size(), 3);
        ASSERT_TRUE(m_browser->step(c.step));
        // The target moves at once, before the load has finished. Only the failure takes b.png off
        // the list and moves on.
        EXPECT_EQ(target(), QStringLiteral("b.png"));
        settle(*m_browser);
        EXPECT_EQ(target(), QString::fromLatin1(c.next));
        EXPECT_EQ(names(m_browser->files()), (QStringList{"a.png", "c.png"}));
        EXPECT_EQ(m_shown, QStringList{QString::fromLatin1(c.next)});
        // Only a lower bound, so the test does not fix how many changes are reported on the way.
        EXPECT_GE(m_changes, 2);
    }
}

TEST_F(FolderBrowsing, AFailingFileReadAheadOnlyLeavesTheList)
{
    useSettings(true, false);
    m_folder = makeFolder({"a.png", "c.png"});
    writeBytes(m_folder + QStringLiteral("/b.png"), "not a picture at all");
    // Opened directly, since the failure happens while settling and browse() would then clear the
    // count checked below.
    m_browser->open(url(m_folder, QStringLiteral("a.png")));
    settle(*m_browser);
    EXPECT_EQ(m_reads.opened(), QStringList{"b.png"});
    EXPECT_EQ(names(m_browser->files()), (QStringList{"a.png", "c.png"}));
    EXPECT_EQ(target(), QStringLiteral("a.png"));
    EXPECT_EQ(m_changes, 2);  // the listing, then the failure
    EXPECT_TRUE(m_shown.isEmpty());
}

// A move cancels the loads still waiting; the one running goes on, and its picture is used.
TEST_F(FolderBrowsing, AMoveCancelsQueuedLoadsButNotTheRunningOne)
{
    useSettings(true, false);
    m_folder = makeFolder({"a.png", "b.png", "c.png", "d.png"});
    // Loads run one after another, so holding b.png keeps the load of c.png waiting in the queue
    // until the browser has moved away from it.
    m_reads.hold(QStringLiteral("b.png"));
    m_browser->open(url(m_folder, QStringLiteral("a.png")));
    ASSERT_TRUE(waitUntil([&] { return m_reads.started(QStringLiteral("b.png")); }));

    ASSERT_TRUE(m_browser->goTo(2));  // c waits behind b
    ASSERT_TRUE(m_browser->step(-1)); // back to b: c is cancelled, b is still being read
    m_reads.release();
    settle(*m_browser);
    EXPECT_EQ(m_reads.opens(QStringLiteral("c.png")), 0);
    // The read begun ahead for b.png serves it as the target too, so it is not read a second time.
    EXPECT_EQ(m_reads.opens(QStringLiteral("b.png")), 1);
    EXPECT_EQ(m_shown, QStringList{"b.png"});
    EXPECT_TRUE(m_browser->cache().contains(url(m_folder, QStringLiteral("b.png"))));
    EXPECT_EQ(m_reads.opened(), (QStringList{"b.png", "a.png"}));  // then a, read ahead going back
}

// A read of the previous session still running does not stand in for the new session's own:
// its result is dropped, and the neighbour would be read only when stepped to.
TEST_F(FolderBrowsing, OpeningAgainWhileANeighbourIsReadReadsItAheadAgain)
{
    useSettings(true, false);
    m_folder = makeFolder({"a.png", "b.png"});
    m_reads.hold(QStringLiteral("b.png"));
    m_browser->open(url(m_folder, QStringLiteral("a.png")));
    ASSERT_TRUE(waitUntil([&] { return m_reads.started(QStringLiteral("b.png")); }));
    // Even the same URL begins a new session. The held read belongs to the first one, so the count
    // ends at 2: the dropped read and the new session's own.
    m_browser->open(url(m_folder, QStringLiteral("a.png")));
    m_reads.release();
    settle(*m_browser);
    EXPECT_EQ(m_reads.opens(QStringLiteral("b.png")), 2);
    EXPECT_TRUE(m_browser->cache().contains(url(m_folder, QStringLiteral("b.png"))));

    ASSERT_TRUE(m_browser->step(1));
    EXPECT_EQ(m_shown, QStringList{"b.png"});  // at once, from the read ahead
    EXPECT_EQ(m_reads.opens(QStringLiteral("b.png")), 2);
}

// The window may open the browser again from inside onShow (its canvas was busy).
TEST_F(FolderBrowsing, OpeningAgainFromInsideOnShowStartsAfresh)
{
    useSettings(true, true);
    m_folder = makeFolder({"a.png", "b.png", "c.png"});
    browse(QStringLiteral("a.png"));
    bool reopened = false;
    m_browser->onShow = [&](const PictureFile &) {
        if (!reopened) {
            // Set before open(), so that a show during the reopening cannot reopen again without
            // end.
            reopened = true;
            m_browser->open(url(m_folder, QStringLiteral("a.png")));
        }
    };
    // b.png was read ahead, so onShow runs inside this step, and open() is called while step() is
    // still on the stack.
    ASSERT_TRUE(m_browser->step(1));
    settle(*m_browser);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(target(), QStringLiteral("a.png"));
    EXPECT_EQ(m_browser->files().size(), 3);
    EXPECT_TRUE(m_browser->isListed());
    // c.png would be the neighbour of b.png. Once the callback has reopened on a.png, the
    // interrupted step must not go on to read it ahead.
    EXPECT_FALSE(m_browser->cache().contains(url(m_folder, QStringLiteral("c.png"))));
}

TEST_F(FolderBrowsing, ANewFileInTheFolderIsListedOnTheNextMove)
{
    useSettings(false, false);
    m_folder = makeFolder({"a.png", "c.png"});
    // The folder's time is set a minute back here and to the present after b.png is added, so the
    // two times surely differ when the next move looks for changes.
    setModified(m_folder, QDateTime::currentDateTime().addSecs(-60));
    browse(QStringLiteral("a.png"));
    writePicture(m_folder + QStringLiteral("/b.png"), Qt::blue);
    setModified(m_folder, QDateTime::currentDateTime());
    // The step still goes by the old list, where c.png follows a.png. The new listing then adds
    // b.png without moving the target.
    ASSERT_TRUE(m_browser->step(1));
    EXPECT_EQ(target(), QStringLiteral("c.png"));
    settle(*m_browser);
    EXPECT_EQ(names(m_browser->files()), (QStringList{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(target(), QStringLiteral("c.png"));
}

TEST_F(FolderBrowsing, DestroyingTheBrowserDoesNotWaitForARunningLoad)
{
    m_folder = makeFolder({"a.png", "b.png"});
    m_reads.hold(QStringLiteral("b.png"));
    m_browser->open(url(m_folder, QStringLiteral("a.png")));
    // The test needs reading ahead to be on without calling useSettings(); otherwise b.png would
    // never be started.
    ASSERT_TRUE(waitUntil([&] { return m_reads.started(QStringLiteral("b.png")); }));
    bool shown = false;
    m_browser->onShow = [&](const PictureFile &) { shown = true; };
    m_browser.reset();  // returns while b is still being read
    m_reads.release();
    // Gives the released read time to finish on its own thread. The event loop then runs a few
    // rounds to deliver any result queued for the browser, which must not reach onShow.
    QThread::msleep(50);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST(FolderBrowserSize, ReadAheadStopsAt60MillionPixelsOverAllImages)
{
    struct Case {
        std::optional<PictureHeader> header;
        bool small;
    };
    const qint64 big = std::numeric_limits<qint64>::max();
    // Exactly 60,000,000 pixels is already too many. The huge sizes guard the multiplication:
    // 4,294,967,295 squared exceeds a signed 64-bit integer, and a wrapped negative product would
    // pass as small. With a dimension or the whole header missing, no count is possible and the
    // picture passes as small.
    const QList<Case> cases{
        {PictureHeader{8000, 8000, 1}, false},
        {PictureHeader{3000, 2000, 10}, false},
        {PictureHeader{3000, 2000, 9}, true},
        {PictureHeader{7745, 7746, 1}, true},  // 59,992,770
        {PictureHeader{60'000'000, 1, 1}, false},
        {PictureHeader{59'999'999, 1, 1}, true},
        {PictureHeader{big, big, 1}, false},
        {PictureHeader{4'294'967'295LL, 4'294'967'295LL, 1}, false},
        {PictureHeader{65535, 65535, 2'147'483'647}, false},
        {PictureHeader{std::nullopt, 100'000, 1}, true},
        {PictureHeader{100'000, std::nullopt, 1}, true},
        {std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header ? c.header->imageCount : -1);
        EXPECT_EQ(FolderBrowser::isSmallEnoughToReadAhead(c.header), c.small);
    }
}

TEST(FolderBrowserSize, ReadsOnlyTheHeadersOfAFile)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("probe"));
    struct Case {
        const char *name;
        QByteArray bytes;
        bool small;
    };
    // The limit applied to files: 9000 x 7000 is 63,000,000 pixels and too large. Garbage and an
    // empty file give no size and pass as small, so that reading ahead tries them and finds the
    // failure.
    const QList<Case> cases{
        {"big.png", PictureHeaders::png(8000, 8000), false},
        {"big.jpg", PictureHeaders::jpeg(9000, 7000, 300000), false},
        {"ten.gif", PictureHeaders::gif(3000, 2000, 10), false},
        {"nine.gif", PictureHeaders::gif(3000, 2000, 9), true},
        {"garbage.png", QByteArray("no picture here"), true},
        {"empty.png", QByteArray(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder + QLatin1Char('/') + QLatin1String(c.name), c.bytes);
        EXPECT_EQ(FolderBrowser::isSmallEnoughToReadAhead(url(folder, QString::fromLatin1(c.name))), c.small);
    }
    // A missing file and a URL that does not name a file have no header to read either, and count
    // as small like any unknown size.
    EXPECT_TRUE(FolderBrowser::isSmallEnoughToReadAhead(url(folder, QStringLiteral("missing.png"))));
    EXPECT_TRUE(FolderBrowser::isSmallEnoughToReadAhead(PhotoRef{QStringLiteral("x"), QStringLiteral("all")}.url()));
}
