#include "platform/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

Error writeError(const QFileDevice &file, const QString &name)
{
    const QString start = QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be saved");
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return Error::make(ErrorCode::fileWriteNoPermission, start + QStringLiteral(" because you don’t have permission."));
    case QFileDevice::ResourceError:
        return Error::make(ErrorCode::fileWriteOutOfSpace, start + QStringLiteral(" because there isn’t enough space."));
    default:
        return Error::make(ErrorCode::fileWriteUnknown, start + QStringLiteral("."));
    }
}

} // namespace

Result<void> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    const bool existed = QFileInfo::exists(target);
    const QFileDevice::Permissions permissions = existed ? QFile::permissions(target) : QFileDevice::Permissions();

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(writeError(file, name));
    if (file.write(bytes) != bytes.size()) {
        Error error = writeError(file, name);
        if (error.code == ErrorCode::fileWriteUnknown && file.error() == QFileDevice::NoError)
            error = Error::make(ErrorCode::fileWriteOutOfSpace,
                                QStringLiteral("The file “") + name +
                                    QStringLiteral("” couldn’t be saved because there isn’t enough space."));
        file.cancelWriting();
        return fail(error);
    }
    if (!file.commit())
        return fail(writeError(file, name));
    if (existed && QFile::permissions(target) != permissions)
        QFile::setPermissions(target, permissions);
    return {};
}
