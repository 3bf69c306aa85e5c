// The sharing menu's items, each run for real: a portal object on a private bus, xdg-open and
// xdg-email with a recording application made the default, the clipboard and a file manager.
#include "platform/share/ShareMenu.h"
#include "platform/windows/FileReveal.h"
#include "support/PrivateSessionBus.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QVariantMap>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

// Records the files the portal is asked to open: the path its descriptor leads to, whether
// it was read-only, and the options.
class RecordingOpenUri : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    // What one request carried, copied while the call is handled, because the descriptor is not
    // kept afterwards.
    struct Call {
        QString path;
        bool readOnly = false;
        QVariantMap options;
    };
    QList<Call> calls;

public Q_SLOTS:
    // The slot is scriptable because the object is registered with ExportScriptableSlots, which
    // puts only such slots on the bus.
    Q_SCRIPTABLE QDBusObjectPath OpenFile(const QString &, const QDBusUnixFileDescriptor &fd, const QVariantMap &options)
    {
        Call call;
        // On Linux this entry is a symbolic link to the open file, so its target is the path the
        // sender opened. It has to be read while the descriptor is still open.
        const QString link = QStringLiteral("/proc/self/fd/%1").arg(fd.fileDescriptor());
        call.path = QFile::symLinkTarget(link);
        // The access mode is a field of its own within the status flags, not a single bit, so it
        // is masked out before the comparison.
        call.readOnly = (::fcntl(fd.fileDescriptor(), F_GETFL) & O_ACCMODE) == O_RDONLY;
        call.options = options;
        calls.append(call);
        // The caller gets a request handle straight away; no response signal follows from this
        // object.
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
    }
};

namespace {

// Environment variables set for a while and put back afterwards.
class ScopedEnvironment {
public:
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    // Goes backwards so that the oldest value wins when a name was changed twice: with A saved
    // first and B second, B is put back and then A.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }

private:
    // Has to run before the change, as it reads the value that is about to be replaced.
    void remember(const char *name)
    {
        // An optional keeps a variable that was not set apart from one set to an empty value, so
        // the destructor can unset the first and restore the second.
        m_saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Finds an action by its exact text, the ellipsis character included, and gives null when there is
// none. The tests trigger the result directly, so a renamed item has to be renamed here as well.
QAction *item(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Gives each test a new picture and a bus of its own. A failed assertion in SetUp keeps the test
// body from running, while TearDown still runs.
class ShareMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestImages::freshFolder("share");
        // The spaces in the name bring out missing quoting in a shell command and missing encoding
        // in a URI.
        file = folder + QStringLiteral("/Sunset over the bay.png");
        ASSERT_TRUE(TestImages::filled(20, 10, Qt::red).save(file, "PNG"));
        ASSERT_TRUE(bus.isRunning());
        ShareMenu::useBus(bus.connection());
        content.resize(600, 400);
    }
    void TearDown() override
    {
        // Both settings outlive the fixture, so they are reset here, before the bus member is
        // destroyed. FileReveal is reset for every test although only one of them sets it.
        ShareMenu::useBus(std::nullopt);
        FileReveal::useBus(std::nullopt);
    }
    // Asks afresh on each call, so one test can compare the titles before and after a portal
    // appears.
    QStringList titles() { return ShareMenu::titles(file); }
    // The caller owns the menu and has to drop it before content goes; a local variable in the
    // test body does so.
    std::unique_ptr<QMenu> menu() { return std::unique_ptr<QMenu>(ShareMenu::make(file, &content)); }

    QString folder;
    QString file;
    PrivateSessionBus bus;
    QWidget content;
};

} // namespace

TEST_F(ShareMenuTest, ThePortalGetsAReadOnlyDescriptorAndAsksOnlyWhenItIsThere)
{
    // No portal has taken its name on the private bus yet, so the item that needs one is left out.
    EXPECT_FALSE(titles().contains(QStringLiteral("Open With…")));
    EXPECT_EQ(titles().first(), QStringLiteral("Open in Default Application"));

    // The portal gets a named connection of its own, so the menu reaches it over the bus like any
    // other service although both live in this process.
    QDBusConnection portal = QDBusConnection::connectToBus(bus.address(), QStringLiteral("share-portal"));
    RecordingOpenUri recorder;
    // The object comes before the service name, so that whoever sees the name can already call the
    // object.
    ASSERT_TRUE(portal.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &recorder,
                                      QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Open With…"), QStringLiteral("Open in Default Application"),
                                     QStringLiteral("Email…"), QStringLiteral("Copy"),
                                     QStringLiteral("Show in File Manager")}));
    std::unique_ptr<QMenu> shown = menu();
    item(shown.get(), QStringLiteral("Open With…"))->trigger();
    // Triggering only sends the request; the recorder's slot runs later, when events are handled.
    ASSERT_TRUE(waitUntil([&] { return !recorder.calls.isEmpty(); }, 5000));
    EXPECT_EQ(recorder.calls.first().path, file);
    EXPECT_TRUE(recorder.calls.first().readOnly);
    EXPECT_EQ(recorder.calls.first().options.value(QStringLiteral("ask")), QVariant(true));
    // The named connection would outlast this test, while the recorder is a local object, so both
    // are taken down here.
    portal.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("share-portal"));
}

TEST_F(ShareMenuTest, TheDefaultApplicationAndMailGetTheAbsolutePath)
{
    const QString home = folder + QStringLiteral("/home");
    const QString record = folder + QStringLiteral("/record.txt");
    const QString recorder = folder + QStringLiteral("/recorder.sh");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/data/applications")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/config")));
    {
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument goes on a line of its own and is appended. A path split at its spaces
        // would therefore give several lines, which the comparisons below would catch.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record.toUtf8() + "'\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile entry(home + QStringLiteral("/data/applications/kolvane-recorder.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // One entry claims both the picture type and mailto links, so the same script records the
        // opening and the mail.
        entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.toUtf8() +
                    " %u\nMimeType=image/png;x-scheme-handler/mailto;\n");
    }
    // Child processes inherit these values when they start, so they have to be in place before
    // xdg-mime runs and before an item is triggered.
    ScopedEnvironment environment;
    environment.set("HOME", QFile::encodeName(home));
    environment.set("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    environment.set("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        environment.set("DISPLAY", ":0");  // without one xdg-utils ignore mimeapps.list
    // With these set, the xdg scripts can turn to a desktop's own tools or to a chosen mailer or
    // browser instead of the default set below.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MAILER", "BROWSER",
                             "DESKTOP_SESSION", "XDG_SESSION_DESKTOP"})
        environment.unset(name);
    environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QProcess mime;
    mime.start(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("kolvane-recorder.desktop"),
                                            QStringLiteral("image/png"), QStringLiteral("x-scheme-handler/mailto")});
    // Also false when xdg-mime could not be started, so the exit code is read only after a real
    // run.
    ASSERT_TRUE(mime.waitForFinished(20000));
    ASSERT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().toStdString();

    // A file that does not exist yet counts as an empty list, which is what the waits below take
    // as not recorded so far.
    auto recorded = [&] {
        QFile read(record);
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    std::unique_ptr<QMenu> shown = menu();
    item(shown.get(), QStringLiteral("Open in Default Application"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !recorded().isEmpty(); }, 20000));
    EXPECT_EQ(recorded(), QStringList{file});

    // The script appends, so without this the next wait would end at once on the line left by the
    // first item.
    QFile::remove(record);
    item(shown.get(), QStringLiteral("Email…"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !recorded().isEmpty(); }, 20000));
    const QStringList mail = recorded();
    ASSERT_EQ(mail.size(), 1);
    const QString prefix = QStringLiteral("mailto:?attach=");
    ASSERT_TRUE(mail.first().startsWith(prefix)) << mail.first().toStdString();
    EXPECT_FALSE(mail.first().contains(u' ')) << "the path is percent-encoded";
    // Decoding what follows the prefix has to give the whole path back, so nothing may be lost or
    // encoded twice.
    EXPECT_EQ(QUrl::fromPercentEncoding(mail.first().mid(prefix.size()).toUtf8()), file);
}

TEST_F(ShareMenuTest, CopyPutsTheFileAndItsBytesOnTheClipboard)
{
    std::unique_ptr<QMenu> shown = menu();
    item(shown.get(), QStringLiteral("Copy"))->trigger();
    // The clipboard owns this object; it is only read here.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    // File managers read this format to tell a copy from a cut: the word on the first line, then
    // the encoded URI with no line break after it.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\n") + QUrl::fromLocalFile(file).toEncoded());
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // The picture is offered as the file's own bytes, not as an image encoded again.
    EXPECT_EQ(data->data(QStringLiteral("image/png")), bytes.readAll());
}

TEST_F(ShareMenuTest, ShowInFileManagerAsksTheFileManager)
{
    ASSERT_TRUE(bus.startFileManager());
    // FileReveal keeps a bus setting separate from the one SetUp gives to ShareMenu, so it needs
    // the private bus too.
    FileReveal::useBus(bus.connection());
    std::unique_ptr<QMenu> shown = menu();
    item(shown.get(), QStringLiteral("Show in File Manager"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !bus.shownItems().isEmpty(); }, 5000));
    EXPECT_EQ(bus.shownItems().first(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
}

TEST_F(ShareMenuTest, TheMenuHangsCentredSixtyPointsBelowTheContentsTop)
{
    content.move(100, 80);
    content.show();
    const QPoint at = ShareMenu::placement(content, 200);
    // The content is 600 points wide and the menu 200, so centring leaves (600 − 200) / 2 = 200
    // points on the left.
    EXPECT_EQ(at, content.mapToGlobal(QPoint(200, 60)));
}

#include "ShareMenuTest.moc"
