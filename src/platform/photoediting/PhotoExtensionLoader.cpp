/*
 * Hands out the root object of one module file after a chain of checks that goes from cheap to
 * costly: the file itself, its embedded description, then its code. Each check returns its own
 * refusal, and the module's code runs only when the earlier ones have passed. Success is kept in
 * m_extension, so later calls return the same pointer; after a refusal it stays null and the next
 * call checks again.
 */
#include "platform/photoediting/PhotoExtensionLoader.h"

#include "platform/photoediting/PhotoEditingExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>

#include <sys/stat.h>

namespace {

// Every refusal has the same error code, so only the message tells them apart.
Result<PhotoEditingExtension *> refuse(const QString &message)
{
    return fail(Error::make(ErrorCode::unsupported, message));
}

QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

} // namespace

PhotoExtensionLoader::PhotoExtensionLoader() : PhotoExtensionLoader(defaultFolder()) {}

// A relative folder is resolved against the current directory now, so a later change of directory
// does not move the path.
PhotoExtensionLoader::PhotoExtensionLoader(const QString &folderForTests)
    : m_path(QDir::cleanPath(QDir(folderForTests).absoluteFilePath(QString::fromLatin1(moduleFileName))))
{
}

PhotoExtensionLoader::~PhotoExtensionLoader()
{
    // A loaded module is never unloaded: the loader's end leaves it in memory.
}

// Needs the application object to exist, since Qt works out the program's folder through it. A
// program in /usr/bin gives /usr/lib/kolvane/plugins.
QString PhotoExtensionLoader::defaultFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/kolvane/plugins"));
}

Result<PhotoEditingExtension *> PhotoExtensionLoader::load()
{
    if (m_extension)
        return m_extension;
    // The one file: a path the loader would search for or complete (a missing file makes Qt
    // try other names and folders) is never handed over.
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return refuse(QStringLiteral("There is no photo editing module at %1.").arg(quoted(m_path)));
    // stat follows links, so a link to a regular file passes, while a folder or a pipe is refused.
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("%1 is not a file, so it is no photo editing module.").arg(quoted(m_path)));

    if (!m_loader) {
        m_loader = std::make_unique<QPluginLoader>();
        m_loader->setFileName(m_path);
    }
    // Reading the description maps no code.
    const QJsonObject description = m_loader->metaData();
    if (description.isEmpty())
        return refuse(QStringLiteral("%1 is no photo editing module: it is not a module library with a description.")
                          .arg(quoted(m_path)));
    // A missing entry reads as an empty string, here and in the checks below, and so is refused
    // like a wrong one.
    const QString iid = description.value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(KOLVANE_PHOTO_EDITING_EXTENSION_IID))
        return refuse(QStringLiteral("%1 is a module of another interface, %2, not of %3.")
                          .arg(quoted(m_path), quoted(iid), quoted(QStringLiteral(KOLVANE_PHOTO_EDITING_EXTENSION_IID))));
    // Qt nests what the module declares about itself under this key, beside the interface id.
    const QJsonObject declared = description.value(QStringLiteral("MetaData")).toObject();
    const QString className = declared.value(QStringLiteral("principalClass")).toString();
    if (className != QLatin1String(principalClass))
        return refuse(QStringLiteral("%1 names its principal class %2, not %3.")
                          .arg(quoted(m_path), quoted(className), quoted(QString::fromLatin1(principalClass))));
    const QString edits = declared.value(QStringLiteral("edits")).toString();
    if (edits != QLatin1String(editedMedia))
        return refuse(QStringLiteral("%1 says it edits %2, not %3.")
                          .arg(quoted(m_path), quoted(edits), quoted(QString::fromLatin1(editedMedia))));

    // The first step that maps the library and runs its code.
    QObject *root = m_loader->instance();
    if (!root)
        return refuse(QStringLiteral("The photo editing module %1 could not be loaded (%2).")
                          .arg(quoted(m_path), m_loader->errorString()));
    // The cast goes by the interface id, so it succeeds only if the root object's class declares
    // that interface to Qt.
    auto *extension = qobject_cast<PhotoEditingExtension *>(root);
    if (!extension)
        return refuse(QStringLiteral("The root object %1 of %2 does not offer the photo editing interface.")
                          .arg(quoted(QString::fromLatin1(root->metaObject()->className())), quoted(m_path)));
    m_extension = extension;
    return m_extension;
}
