/*
 * Checks a key-value store kept as one binary property list per domain: how values read back by
 * type, when changes reach the disk, and what becomes of the file when writes fail, the file is
 * damaged, another store shares it or the domain is removed. Most tests write through one store
 * and then open a second on the same folder, since only a fresh store shows what the file holds.
 * Changes are held in memory at once and written by flush, by a turn of the event loop or at
 * destruction.
 */
#include "platform/DefaultsStore.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The file name is this domain plus ".plist", which several tests spell out when they list the
// folder.
const QString domain = QStringLiteral("com.lowmarsh.kolvane");

// Gives empty bytes when the file cannot be opened. The reader thread further down counts such a
// read as bad, since empty bytes are no property list.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes are on disk once this returns, as the QFile closes at the end of its scope.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Needs the plistutil tool on the search path. "-o -" sends the XML to standard output, where it
// is collected; without the tool the wait fails and the test with it.
QByteArray plistutilXml(const QString &path)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("plistutil")),
                  {QStringLiteral("-i"), path, QStringLiteral("-o"), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    return process.readAllStandardOutput();
}

} // namespace

// objectBool answers only for a stored Boolean and gives nothing otherwise. platformBool always
// answers: numbers count as true unless zero, and of the texts here only "YES", "true" and "1" do.
// So integer -3 is true while text "2" is false, and "NO" is false by one rule and no answer by
// the other.
TEST(DefaultsStoreTest, BothBooleanReadingsOfStoredValues)
{
    struct Case {
        const char *name;
        std::optional<PlistValue> stored;  // none: the key is absent
        std::optional<bool> objectRule;
        bool platformRule;
    };
    PlistDictionary dict;
    dict.insert(QStringLiteral("k"), PlistValue(true));
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt, false},
        {"Boolean true", PlistValue(true), true, true},
        {"Boolean false", PlistValue(false), false, false},
        {"integer 0", PlistValue(0), std::nullopt, false},
        {"integer 1", PlistValue(1), std::nullopt, true},
        {"integer -3", PlistValue(-3), std::nullopt, true},
        {"real 0.0", PlistValue(0.0), std::nullopt, false},
        {"real 0.5", PlistValue(0.5), std::nullopt, true},
        {"text YES", PlistValue(QStringLiteral("YES")), std::nullopt, true},
        {"text true", PlistValue(QStringLiteral("true")), std::nullopt, true},
        {"text 1", PlistValue(QStringLiteral("1")), std::nullopt, true},
        {"text NO", PlistValue(QStringLiteral("NO")), std::nullopt, false},
        {"text false", PlistValue(QStringLiteral("false")), std::nullopt, false},
        {"text 0", PlistValue(QStringLiteral("0")), std::nullopt, false},
        {"text yes", PlistValue(QStringLiteral("yes")), std::nullopt, false},
        {"text TRUE", PlistValue(QStringLiteral("TRUE")), std::nullopt, false},
        {"text 2", PlistValue(QStringLiteral("2")), std::nullopt, false},
        {"empty text", PlistValue(QString()), std::nullopt, false},
        {"data", PlistValue(QByteArray("\x01", 1)), std::nullopt, false},
        {"array holding true", PlistValue(PlistValue::Array{PlistValue(true)}), std::nullopt, false},
        {"dictionary", PlistValue(dict), std::nullopt, false},
        {"date", PlistValue(QDateTime::fromSecsSinceEpoch(1, Qt::UTC)), std::nullopt, false},
    };
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-bools"));
    DefaultsStore writer(domain, folder);
    for (const Case &c : cases) {
        // The name doubles as the key. The "absent" case is never written, so its key must be
        // missing from both stores.
        if (c.stored) {
            ASSERT_TRUE(writer.setValue(QString::fromLatin1(c.name), *c.stored));
        }
    }
    ASSERT_TRUE(writer.flush());
    // Read from the store that wrote them and from the file as a fresh store sees it.
    DefaultsStore reopened(domain, folder);
    // The same expectations run against memory and file, so a type that changed on its way through
    // the property list would show in the second round only.
    for (const DefaultsStore *store : {&writer, &reopened}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const QString key = QString::fromLatin1(c.name);
            EXPECT_EQ(store->contains(key), c.stored.has_value());
            EXPECT_EQ(store->objectBool(key), c.objectRule);
            EXPECT_EQ(store->platformBool(key), c.platformRule);
        }
    }
}

TEST(DefaultsStoreTest, BooleanStaysBooleanAndNoStaysText)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-no"));
    {
        // No flush here: the values have to be in the file by the time the store is destroyed at
        // the end of this scope.
        DefaultsStore store(domain, folder);
        ASSERT_TRUE(store.setValue(QStringLiteral("LMSnaps"), PlistValue(false)));
        ASSERT_TRUE(store.setValue(QStringLiteral("LMText"), PlistValue(QStringLiteral("NO"))));
        ASSERT_TRUE(store.setValue(QStringLiteral("LMOn"), PlistValue(true)));
    }
    DefaultsStore reopened(domain, folder);
    EXPECT_FALSE(reopened.openError().has_value());
    ASSERT_TRUE(reopened.value(QStringLiteral("LMSnaps")));
    EXPECT_TRUE(reopened.value(QStringLiteral("LMSnaps"))->isBoolean());
    EXPECT_EQ(reopened.objectBool(QStringLiteral("LMSnaps")), false);
    ASSERT_TRUE(reopened.value(QStringLiteral("LMText")));
    EXPECT_TRUE(reopened.value(QStringLiteral("LMText"))->isString());
    EXPECT_EQ(reopened.stringValue(QStringLiteral("LMText")), QStringLiteral("NO"));
    // Text "NO" is not taken for a Boolean, although platformBool would read it as false.
    EXPECT_FALSE(reopened.objectBool(QStringLiteral("LMText")).has_value());
    EXPECT_EQ(reopened.objectBool(QStringLiteral("LMOn")), true);
    // Keys come back in the order they were first set, not sorted: LMOn is last.
    EXPECT_EQ(reopened.keys(), (QStringList{"LMSnaps", "LMText", "LMOn"}));

    // The file is a plain binary property list that other tools read the same way.
    const QByteArray xml = plistutilXml(reopened.filePath());
    EXPECT_TRUE(xml.contains("<key>LMSnaps</key>\n\t<false/>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>LMText</key>\n\t<string>NO</string>")) << xml.constData();
    // These eight bytes open every binary property list of format 00.
    EXPECT_TRUE(readAll(reopened.filePath()).startsWith("bplist00"));
}

// Each reader gives a value only when the stored type matches, and nothing otherwise. The values
// are written by one store and read by another, so the types must also survive the file.
TEST(DefaultsStoreTest, TypedReadersDoNotCoerce)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-typed"));
    PlistDictionary dict;
    dict.insert(QStringLiteral("x"), PlistValue(1.5));
    {
        DefaultsStore store(domain, folder);
        ASSERT_TRUE(store.setValue(QStringLiteral("int"), PlistValue(130)));
        ASSERT_TRUE(store.setValue(QStringLiteral("real"), PlistValue(130.5)));
        ASSERT_TRUE(store.setValue(QStringLiteral("text"), PlistValue(QStringLiteral("5"))));
        ASSERT_TRUE(store.setValue(QStringLiteral("data"), PlistValue(QByteArray("ab"))));
        ASSERT_TRUE(store.setValue(QStringLiteral("list"), PlistValue(PlistValue::Array{PlistValue(QStringLiteral("#FF0000"))})));
        ASSERT_TRUE(store.setValue(QStringLiteral("empty list"), PlistValue(PlistValue::Array{})));
        ASSERT_TRUE(store.setValue(QStringLiteral("dict"), PlistValue(dict)));
        ASSERT_TRUE(store.setValue(QStringLiteral("flag"), PlistValue(true)));
    }
    DefaultsStore s(domain, folder);
    EXPECT_EQ(s.integerValue(QStringLiteral("int")), 130);
    EXPECT_EQ(s.realValue(QStringLiteral("int")), 130.0);  // integer to real is the one widening
    EXPECT_EQ(s.realValue(QStringLiteral("real")), 130.5);
    // A real is not rounded: 130.5 gives no integer at all.
    EXPECT_FALSE(s.integerValue(QStringLiteral("real")));
    EXPECT_FALSE(s.integerValue(QStringLiteral("text")));
    // A Boolean is not a number either, so true does not read as 1 or 1.0.
    EXPECT_FALSE(s.integerValue(QStringLiteral("flag")));
    EXPECT_FALSE(s.realValue(QStringLiteral("flag")));
    EXPECT_FALSE(s.stringValue(QStringLiteral("int")));
    EXPECT_FALSE(s.stringValue(QStringLiteral("data")));
    EXPECT_FALSE(s.dataValue(QStringLiteral("text")));
    EXPECT_EQ(s.stringValue(QStringLiteral("text")), QStringLiteral("5"));
    EXPECT_EQ(s.dataValue(QStringLiteral("data")), QByteArray("ab"));
    ASSERT_TRUE(s.arrayValue(QStringLiteral("list")));
    EXPECT_EQ(s.arrayValue(QStringLiteral("list"))->at(0).toString(), QStringLiteral("#FF0000"));
    ASSERT_TRUE(s.arrayValue(QStringLiteral("empty list")));
    // An empty list is a value in its own right and must not look like a missing key, which gives
    // no list at all.
    EXPECT_TRUE(s.arrayValue(QStringLiteral("empty list"))->isEmpty());
    EXPECT_FALSE(s.arrayValue(QStringLiteral("dict")));
    ASSERT_TRUE(s.dictionaryValue(QStringLiteral("dict")));
    EXPECT_EQ(s.dictionaryValue(QStringLiteral("dict"))->find(QStringLiteral("x"))->toReal(), 1.5);
    EXPECT_FALSE(s.dictionaryValue(QStringLiteral("list")));
    // A key that was never set reads the same as one of the wrong type: no value.
    EXPECT_FALSE(s.integerValue(QStringLiteral("missing")));
}

TEST(DefaultsStoreTest, ChangesAreSignalledAndRemovedKeysAreGone)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-signal"));
    DefaultsStore store(domain, folder);
    QStringList signalled;
    // A lambda connected without a receiver runs directly inside the emit, so the list is complete
    // without turning the event loop.
    QObject::connect(&store, &DefaultsStore::changed, [&](const QString &key) { signalled.append(key); });
    ASSERT_TRUE(store.setValue(QStringLiteral("a"), PlistValue(1)));
    ASSERT_TRUE(store.setValue(QStringLiteral("a"), PlistValue(1)));  // same value: no signal
    ASSERT_TRUE(store.setValue(QStringLiteral("a"), PlistValue(1.0)));  // a real is another value
    ASSERT_TRUE(store.remove(QStringLiteral("a")));
    ASSERT_TRUE(store.remove(QStringLiteral("a")));  // nothing to remove: no signal
    // The three signals are the first assignment, the change from integer 1 to real 1.0, and the
    // first removal.
    EXPECT_EQ(signalled, (QStringList{"a", "a", "a"}));
    EXPECT_FALSE(store.contains(QStringLiteral("a")));
    EXPECT_FALSE(DefaultsStore(domain, folder).contains(QStringLiteral("a")));
}

TEST(DefaultsStoreTest, TwoCopiesOfTheProgramKeepEachOthersChanges)
{
    // Both open the file, then each changes its own keys: a copy that writes later must not put
    // back what it read at start over what the other wrote meanwhile.
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-two-copies"));
    {
        DefaultsStore seed(domain, folder);
        ASSERT_TRUE(seed.setValue(QStringLiteral("LMShared"), PlistValue(0)));
        ASSERT_TRUE(seed.setValue(QStringLiteral("LMGone"), PlistValue(true)));
    }
    // Both are open before either writes, so `second` has LMGone in memory and knows nothing of
    // LMFirst.
    DefaultsStore first(domain, folder);
    DefaultsStore second(domain, folder);
    ASSERT_TRUE(first.setValue(QStringLiteral("LMFirst"), PlistValue(QStringLiteral("a"))));
    ASSERT_TRUE(first.remove(QStringLiteral("LMGone")));
    ASSERT_TRUE(first.flush());
    ASSERT_TRUE(second.setValue(QStringLiteral("LMSecond"), PlistValue(QStringLiteral("b"))));
    ASSERT_TRUE(second.setValue(QStringLiteral("LMShared"), PlistValue(2)));
    // This write has to merge: only the keys `second` changed itself may go over what the file
    // holds by now. Writing its whole memory would bring LMGone back and drop LMFirst.
    ASSERT_TRUE(second.flush());

    DefaultsStore onDisk(domain, folder);
    EXPECT_EQ(onDisk.value(QStringLiteral("LMFirst")), std::optional(PlistValue(QStringLiteral("a"))));
    EXPECT_EQ(onDisk.value(QStringLiteral("LMSecond")), std::optional(PlistValue(QStringLiteral("b"))));
    EXPECT_EQ(onDisk.value(QStringLiteral("LMShared")), std::optional(PlistValue(2))) << "the later change of a key wins";
    EXPECT_FALSE(onDisk.contains(QStringLiteral("LMGone"))) << "a removal is kept too";
}

TEST(DefaultsStoreTest, DomainsHaveTheirOwnFilesUnderTheConfigFolder)
{
    // The test main points XDG_CONFIG_HOME at the sandbox.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The test writes into the default folder, so it stops here unless that folder lies in the
    // sandbox.
    ASSERT_TRUE(config.startsWith(qEnvironmentVariable("KOLVANE_TEST_SANDBOX")));
    EXPECT_EQ(DefaultsStore::defaultFolder(), config + QStringLiteral("/Kolvane"));

    DefaultsStore *app = DefaultsStore::forDomain(domain);
    DefaultsStore *extension = DefaultsStore::forDomain(domain + QStringLiteral(".editing"));
    // Asking twice for one domain gives the same store, so its users share one memory; another
    // domain has its own store and file.
    EXPECT_EQ(app, DefaultsStore::forDomain(domain));
    EXPECT_NE(app, extension);
    EXPECT_EQ(app->filePath(), config + QStringLiteral("/Kolvane/com.lowmarsh.kolvane.plist"));
    ASSERT_TRUE(app->setValue(QStringLiteral("LMSnaps"), PlistValue(false)));
    // Written out now because `other`, opened below, reads the file and not this store's memory.
    ASSERT_TRUE(app->flush());
    EXPECT_FALSE(extension->contains(QStringLiteral("LMSnaps")));
    EXPECT_TRUE(QFileInfo::exists(app->filePath()));

    // Another domain's file, opened the same way.
    DefaultsStore other(domain, DefaultsStore::defaultFolder());
    EXPECT_EQ(other.objectBool(QStringLiteral("LMSnaps")), false);

    // Without XDG_CONFIG_HOME the folder is ~/.config.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Only the folder path is worked out while the variable is unset; no store is opened, so
    // nothing touches the home folder.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultsStore::defaultFolder(), QDir::homePath() + QStringLiteral("/.config/Kolvane"));
    // Put back because the default folder is looked up from the environment anew, and later code
    // in this process would otherwise get the other path.
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(DefaultsStoreTest, ReadersNeverSeeAHalfWrittenFile)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-atomic"));
    DefaultsStore store(domain, folder);
    ASSERT_TRUE(store.setValue(QStringLiteral("blob"), PlistValue(QByteArray(200000, 'a'))));
    // The file must exist before the reader starts, or its first reads would find nothing and
    // count as bad.
    ASSERT_TRUE(store.flush());
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> bad = 0;
    std::thread reader([&] {
        while (!done) {
            const QByteArray bytes = readAll(store.filePath());
            auto parsed = PlistValue::fromBinary(bytes);
            // A torn file fails to parse, and one caught empty does too. The key check catches a
            // valid list that lacks the value.
            if (!parsed || !parsed->toDictionary() || !parsed->toDictionary()->contains(QStringLiteral("blob")))
                ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 100; ++i) {
        // The length grows from 200000 to 299000 bytes and the letter moves on each time, so every
        // round has a new value to write and an old and a new file never look alike.
        ASSERT_TRUE(store.setValue(QStringLiteral("blob"), PlistValue(QByteArray(200000 + i * 1000, char('a' + i % 26)))));
        ASSERT_TRUE(store.flush());
    }
    done = true;
    reader.join();
    // Without at least one read the zero count of bad ones would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    // Nothing but the one file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{domain + QStringLiteral(".plist")});
}

TEST(DefaultsStoreTest, AWriteCutShortUnderTheBufferSizeIsAFailureToo)
{
    // A file smaller than QFile's buffer reaches the disk only at the final flush.
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-short"));
    DefaultsStore store(domain, folder);
    ASSERT_TRUE(store.setValue(QStringLiteral("LMSnaps"), PlistValue(true)));
    ASSERT_TRUE(store.flush());
    const QByteArray before = readAll(store.filePath());
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns the limit into a failed write; by default the signal would end the
    // test program.
    auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The 8000-byte value below is over this limit, so the file cannot be written whole.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(store.setValue(QStringLiteral("blob"), PlistValue(QByteArray(8000, 'x'))));
    auto result = store.flush();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result);
    // Byte for byte the file from before the limit, so the failed write never touched it.
    EXPECT_EQ(readAll(store.filePath()), before);
}

TEST(DefaultsStoreTest, AFailedWriteKeepsThePreviousFileAndTheValue)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-failed"));
    DefaultsStore store(domain, folder);
    ASSERT_TRUE(store.setValue(QStringLiteral("LMSnaps"), PlistValue(true)));
    ASSERT_TRUE(store.flush());
    const QByteArray before = readAll(store.filePath());

    // A file-size limit makes the write fail for root too (a read-only folder does not).
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The hard limit stays as it was, so the saved soft limit can be set again right after the
    // flush.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Assigning still succeeds here, as the failing write only happens in flush.
    ASSERT_TRUE(store.setValue(QStringLiteral("blob"), PlistValue(QByteArray(100000, 'x'))));
    auto result = store.flush();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.isEmpty());
    EXPECT_EQ(readAll(store.filePath()), before);
    EXPECT_TRUE(store.contains(QStringLiteral("blob")));  // kept in memory
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{domain + QStringLiteral(".plist")});
    // Until then, assignments say the file is behind; the next write takes everything, the
    // earlier value included.
    EXPECT_FALSE(store.setValue(QStringLiteral("LMSnaps"), PlistValue(false)));
    // The limit is lifted, so this write goes through and assignments report success again.
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(store.setValue(QStringLiteral("LMSnaps"), PlistValue(false)));
    EXPECT_TRUE(DefaultsStore(domain, folder).contains(QStringLiteral("blob")));

    // Root is not held back by permission bits, so the denied write can only be tried as another
    // user.
    if (geteuid() != 0) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        (void)store.setValue(QStringLiteral("LMSnaps"), PlistValue(true));
        auto denied = store.flush();
        // Write permission returns before the checks, so the folder can be cleared even if one of
        // them fails.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_FALSE(denied);
        // The two sides now differ: the file still says false from the last good write, while
        // memory has the true that could not be written.
        EXPECT_EQ(DefaultsStore(domain, folder).objectBool(QStringLiteral("LMSnaps")), false);
        EXPECT_EQ(store.objectBool(QStringLiteral("LMSnaps")), true);
    }
}

TEST(DefaultsStoreTest, ACorruptFileReadsAsEmptyAndIsKeptAside)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-corrupt"));
    const QString path = folder + QLatin1Char('/') + domain + QStringLiteral(".plist");
    struct Case {
        const char *name;
        QByteArray bytes;
        QString keptAs;
    };
    // A binary property list ends in a trailer that says where its objects are. Cutting 5 bytes
    // off damages that trailer, though the start still looks right.
    QByteArray truncated = *PlistValue(PlistValue::Array{PlistValue(1)}).toBinary();
    truncated.chop(5);
    // The order matters: every case leaves its copy behind, so the names count up from ".corrupt"
    // to ".corrupt-2" and ".corrupt-3". The last one is a valid list that fails only because its
    // root is an array.
    const Case cases[] = {
        {"garbage", QByteArray("not a property list"), path + QStringLiteral(".corrupt")},
        {"truncated", truncated, path + QStringLiteral(".corrupt-2")},
        {"root is not a dictionary", *PlistValue(PlistValue::Array{PlistValue(true)}).toBinary(),
         path + QStringLiteral(".corrupt-3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.bytes);
        // Opening alone moves the damaged file aside; the checks below run before anything is
        // assigned.
        DefaultsStore store(domain, folder);
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_TRUE(store.openError().has_value());
        EXPECT_EQ(store.openError()->code, ErrorCode::fileReadCorrupt);
        EXPECT_EQ(readAll(c.keptAs), c.bytes);  // earlier copies set aside are not replaced
        EXPECT_FALSE(QFileInfo::exists(path));
        // The store stays usable after a corrupt start, and its next write makes a good file under
        // the usual name.
        ASSERT_TRUE(store.setValue(QStringLiteral("LMSnaps"), PlistValue(true)));
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(DefaultsStore(domain, folder).objectBool(QStringLiteral("LMSnaps")), true);
        // Only the file itself goes; the copies set aside stay, and that makes the next case take
        // a higher number.
        QFile::remove(path);
    }
    // The first copy still has its bytes after two more files were set aside.
    EXPECT_EQ(readAll(path + QStringLiteral(".corrupt")), QByteArray("not a property list"));
}

// A change reaches the disk at the next turn of the event loop, not only at quit: a process
// killed a second after its last change (no quit, no destructor) has it in the file.
TEST(DefaultsStoreTest, AChangeIsOnDiskBeforeTheProcessIsKilled)
{
    // The test runs its own program a second time. The variable tells the two apart: the child
    // finds a folder in it, the parent finds it empty.
    const QByteArray childFolder = qgetenv("KOLVANE_DEFAULTS_CHILD");
    if (!childFolder.isEmpty()) {
        // The child: one change, then it runs until it is killed.
        auto *store = new DefaultsStore(domain, QString::fromLocal8Bit(childFolder));
        (void)store->setValue(QStringLiteral("LMSnaps"), PlistValue(false));
        std::printf("assigned\n");
        // Output to a pipe is buffered, so without the flush the parent would wait for a word that
        // had not been sent.
        std::fflush(stdout);
        QEventLoop loop;
        // Ends the child after a minute if the parent never gets to kill it.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    }
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-killed"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment only, so the parent stays in its own role.
    environment.insert(QStringLiteral("KOLVANE_DEFAULTS_CHILD"), folder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DefaultsStoreTest.AChangeIsOnDiskBeforeTheProcessIsKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    // Output may arrive in pieces, so it is gathered until the word is there or nothing more comes
    // for 20 seconds.
    while (!output.contains("assigned") && child.waitForReadyRead(20000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("assigned")) << output.constData();
    // Gives the child's event loop time for the turn in which the change is written.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // SIGKILL cannot be caught, so no destructor or quit handler can write the value late.
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Confirms that the child was killed and did not simply end by itself, which would have given
    // it a chance to write on the way out.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(DefaultsStore(domain, folder).objectBool(QStringLiteral("LMSnaps")), false);
}

TEST(DefaultsStoreTest, ChangesThatKeepComingAreWrittenAtMostOnceASecond)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("defaults-drag"));
    DefaultsStore store(domain, folder);
    const QString key = QStringLiteral("LMPrimary");
    // Opens a new store on every call, so it reports the file's content and not what `store` has
    // in memory.
    const auto onDisk = [&] { return DefaultsStore(domain, folder).value(key); };

    // The first change of a quiet period goes out at the next turn.
    ASSERT_TRUE(store.setValue(key, PlistValue(0)));
    QCoreApplication::processEvents();
    ASSERT_EQ(onDisk(), std::optional(PlistValue(0)));

    // A drag: a change every turn. Each write replaces the file, so a new inode is a write.
    const auto inode = [&] {
        // A missing file counts as inode 0, so its first appearance would also register as a
        // write.
        struct stat st {};
        return ::stat(QFile::encodeName(store.filePath()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    QElapsedTimer clock;
    clock.start();
    int writes = 0;
    for (int i = 1; i <= 200; ++i) {
        const ino_t before = inode();
        ASSERT_TRUE(store.setValue(key, PlistValue(i)));
        EXPECT_EQ(store.value(key), std::optional(PlistValue(i))) << "read back at once";
        QCoreApplication::processEvents();
        // Adds 1 when the turn replaced the file and 0 when it left it alone.
        writes += inode() != before;
    }
    // Counted from the start of the drag: 200 changes in 300 ms allow 1 write, and in 2500 ms they
    // allow 1 + 2 = 3.
    EXPECT_LE(writes, 1 + clock.elapsed() / 1000) << "one write a second at most";

    // The last change reaches the file without a flush once its second is over.
    QElapsedTimer waited;
    waited.start();
    // The held-back write needs the event loop to turn. Ten seconds is only an upper bound for a
    // write due within about one.
    while (onDisk() != std::optional(PlistValue(200)) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(onDisk(), std::optional(PlistValue(200)));

    // flush() writes at once, whatever the interval.
    ASSERT_TRUE(store.setValue(key, PlistValue(-1)));
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(onDisk(), std::optional(PlistValue(-1)));
}

// After removeDomain nothing writes the file again: no pending change, no later assignment, no
// destruction, and no other store opened on it later, even with a ".corrupt" reason to move it.
TEST(DefaultsStoreTest, ARemovedDomainIsNeverWrittenAgain)
{
    // A folder and domain name that no other test here uses, since the removal outlasts the store
    // that made it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone.plist"));
    {
        DefaultsStore store(QStringLiteral("gone"), dir.path());
        ASSERT_TRUE(store.setValue(QStringLiteral("a"), PlistValue(true)));
        ASSERT_TRUE(store.flush());
        ASSERT_TRUE(QFile::exists(path));
        // Left unflushed on purpose: this change is waiting to be written when the domain is
        // removed.
        ASSERT_TRUE(store.setValue(QStringLiteral("b"), PlistValue(true)));  // pending
        ASSERT_TRUE(store.removeDomain());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(store.keys().isEmpty());
        // Assigning and flushing still report success after the removal, though the values now
        // live in memory only.
        EXPECT_TRUE(store.setValue(QStringLiteral("c"), PlistValue(1)));
        EXPECT_TRUE(store.value(QStringLiteral("c")).has_value()) << "kept in memory";
        EXPECT_TRUE(store.flush());
        // The turn at which a waiting change would normally go to disk.
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path)) << "nor at destruction";

    // A later store on the same file neither reads nor moves nor writes it.
    {
        // An ordinary store would move such a file aside as corrupt when it opens, so finding it
        // untouched shows that the removal still holds.
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a property list");
    }
    DefaultsStore later(QStringLiteral("gone"), dir.path());
    // No error, because the file is not read at all.
    EXPECT_FALSE(later.openError().has_value());
    EXPECT_TRUE(later.setValue(QStringLiteral("d"), PlistValue(true)));
    EXPECT_TRUE(later.flush());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".corrupt")));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Neither the assignment nor the flush of `later` changed a byte.
    EXPECT_EQ(kept.readAll(), QByteArray("not a property list"));
}
