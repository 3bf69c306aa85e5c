#include "platform/photos/PhotoFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool lstatMode(const QString &path, mode_t &mode)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

// The longest start of `text` whose UTF-8 takes at most `bytes`, cut between characters.
QString cutToBytes(const QString &text, qsizetype bytes)
{
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const qsizetype size = character.toUtf8().size();
        if (used + size > bytes)
            break;
        cut += character;
        used += size;
        i += length;
    }
    return cut;
}

} // namespace

bool isRealFolder(const QString &path)
{
    mode_t mode = 0;
    return lstatMode(path, mode) && S_ISDIR(mode);
}

bool isRealFile(const QString &path)
{
    mode_t mode = 0;
    return lstatMode(path, mode) && S_ISREG(mode);
}

void removeTree(const QString &path)
{
    mode_t mode = 0;
    if (!lstatMode(path, mode))
        return;
    const QByteArray native = QFile::encodeName(path);
    if (!S_ISDIR(mode)) {
        ::unlink(native.constData());
        return;
    }
    ::chmod(native.constData(), 0700);
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        removeTree(path + QLatin1Char('/') + entry);
    ::rmdir(native.constData());
}

QString safePhotoFileName(const QString &name)
{
    QString component = name;
    component.remove(QChar(0));
    component = component.section(QLatin1Char('/'), -1);
    component = component.trimmed();
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
        return {};
    if (component.toUtf8().size() <= 255)
        return component;
    const QString suffix = QFileInfo(component).suffix();
    if (!suffix.isEmpty() && suffix.toUtf8().size() < 32) {
        const QString base = component.left(component.size() - suffix.size() - 1);
        return cutToBytes(base, 255 - 1 - suffix.toUtf8().size()) + QLatin1Char('.') + suffix;
    }
    return cutToBytes(component, 255);
}
