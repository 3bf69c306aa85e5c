// The program's own modules as the program loads them, from lib/kolvane/plugins/ beside bin/:
// what a module that can't be had says, and that what it refuses is said once and kept.
#include "platform/ProgramModule.h"
#include "platform/SystemLog.h"
#include "support/TestImages.h"
#include "viewer/VideoModule.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <functional>

namespace {

// What the system log was told meanwhile.
class LogLines {
public:
    LogLines()
    {
        m_previous = SystemLog::setSink([this](const QString &line) { m_lines.append(line); });
    }
    ~LogLines() { SystemLog::setSink(std::move(m_previous)); }
    const QStringList &lines() const { return m_lines; }

private:
    SystemLog::Sink m_previous;
    QStringList m_lines;
};

// The program's module folder in place while a test looks elsewhere.
class OtherFolder {
public:
    explicit OtherFolder(const QString &folder) { ProgramModule::setFolderForTests(folder); }
    ~OtherFolder() { ProgramModule::setFolderForTests({}); }
};

TEST(ProgramModule, ItsFolderIsTheLibraryFolderBesideTheProgramsOwn)
{
    const ProgramModule video(QString::fromLatin1(VideoModule::fileName), VideoModule::entry);
    EXPECT_EQ(video.path(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/../lib/kolvane/plugins/kolvane-video.so")));
    EXPECT_TRUE(QFile::exists(video.path())) << "the build puts the module there";
}

TEST(ProgramModule, AModuleThatCantBeHadIsRefusedWithItsFileAndTheReason)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("modules"));
    QDir(folder).mkdir(QStringLiteral("a-folder.so"));
    {
        QFile text(folder + QStringLiteral("/not-a-library.so"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // Longer than an ELF header, so the loader reads it as one.
        text.write(QByteArray("this is text, not a library\n").repeated(8));
    }
    const QString real = ProgramModule(QString::fromLatin1(VideoModule::fileName), VideoModule::entry).path();
    ASSERT_TRUE(QFile::copy(real, folder + QStringLiteral("/other-entry.so")));

    const struct {
        const char *file;
        const char *entry;
        const char *reason;
    } cases[] = {
        {"missing.so", VideoModule::entry, "there is no such file"},
        {"a-folder.so", VideoModule::entry, "it is not a file"},
        {"not-a-library.so", VideoModule::entry, "invalid ELF header"},
        {"other-entry.so", "kolvane_no_such_entry", "it has no function “kolvane_no_such_entry”"},
    };
    const OtherFolder elsewhere(folder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        LogLines log;
        ProgramModule module(QString::fromLatin1(c.file), c.entry);
        const Result<void *> loaded = module.interface();
        ASSERT_FALSE(loaded);
        const QString message = loaded.error().message;
        EXPECT_TRUE(message.contains(QDir(folder).filePath(QString::fromLatin1(c.file)))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        const Result<void *> again = module.interface();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), loaded.error());
        EXPECT_EQ(log.lines(), QStringList{message}) << "logged once, not at every use";
    }
}

} // namespace
