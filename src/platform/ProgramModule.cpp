#include "platform/ProgramModule.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

QString &folderForTests()
{
    static QString folder;
    return folder;
}

QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

} // namespace

ProgramModule::ProgramModule(QString fileName, const char *entry) : m_fileName(std::move(fileName)), m_entry(entry)
{
}

QString ProgramModule::defaultFolder()
{
    const QString programFolder = QCoreApplication::instance()
                                      ? QCoreApplication::applicationDirPath()
                                      : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/kolvane/plugins"));
}

void ProgramModule::setFolderForTests(const QString &folder)
{
    folderForTests() = folder;
}

QString ProgramModule::path() const
{
    const QString folder = folderForTests().isEmpty() ? defaultFolder() : folderForTests();
    return QDir::cleanPath(QDir(folder).absoluteFilePath(m_fileName));
}

Result<void *> ProgramModule::interface()
{
    const std::lock_guard held(m_lock);
    if (!m_tried) {
        m_result = load();
        m_tried = true;
        // Said where the loader's own refusal of a missing library would be seen: on the
        // terminal, and in the system log for a program started from the desktop.
        if (!m_result) {
            qWarning("%s", qUtf8Printable(m_result.error().message));
            SystemLog::warning(m_result.error().message);
        }
    }
    return m_result;
}

Result<void *> ProgramModule::load()
{
    const QString file = path();
    const auto refuse = [&file](const QString &why) {
        return fail(ErrorCode::unsupported, QStringLiteral("The program’s module %1 can’t be loaded: %2")
                                                .arg(quoted(file), why));
    };
    // The one file: a name without a folder would make the loader search its own paths.
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return refuse(QStringLiteral("there is no such file."));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("it is not a file."));

    // Never closed: what the module made lives on with the process.
    void *handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return refuse(QString::fromLocal8Bit(::dlerror()) + QLatin1Char('.'));
    using Entry = void *(*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, m_entry));
    if (!entry)
        return refuse(QStringLiteral("it has no function %1.").arg(quoted(QString::fromLatin1(m_entry))));
    void *made = entry();
    if (!made)
        return refuse(QStringLiteral("its function %1 gave nothing.").arg(quoted(QString::fromLatin1(m_entry))));
    return made;
}
