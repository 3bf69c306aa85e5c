/*
 * Keeps the stamp as a small JSON object that is read, moved on by one and replaced whole. Nothing
 * here keeps two writers apart between the read and the replacement, so write() belongs under the
 * library's write lock, as the album and asset changes call it.
 */
#include "platform/photos/PhotoChangeStamp.h"

#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoLibraryErrors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

PhotoChangeStamp::PhotoChangeStamp(QString root) : m_root(std::move(root)) {}

std::optional<PhotoChangeStamp::Stamp> PhotoChangeStamp::read() const
{
    const QJsonDocument json = QJsonDocument::fromJson(readPhotoFile(m_root + QStringLiteral("/changes"), 4096));
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    return Stamp{object.value(QStringLiteral("library")).toString(),
                 qint64(object.value(QStringLiteral("generation")).toDouble()),
                 object.value(QStringLiteral("index")).toString()};
}

qint64 PhotoChangeStamp::generation() const
{
    const std::optional<Stamp> stamp = read();
    return stamp ? stamp->generation : 0;
}

Result<void> PhotoChangeStamp::write(bool rebuiltIndex)
{
    // With no readable stamp the count starts over: generation 1, with new library and index ids.
    // From generation 7, write(false) gives 8 and keeps both ids, while write(true) gives 8 and a
    // new index id.
    Stamp stamp = read().value_or(Stamp{});
    if (stamp.library.isEmpty())
        stamp.library = newPhotoUuid();
    if (rebuiltIndex || stamp.index.isEmpty())
        stamp.index = newPhotoUuid();
    stamp.generation += 1;
    QJsonObject json;
    json[QStringLiteral("library")] = stamp.library;
    json[QStringLiteral("generation")] = double(stamp.generation);
    json[QStringLiteral("index")] = stamp.index;
    // Replaced by rename: the root's watcher sees only entries come and go.
    QSaveFile file(m_root + QStringLiteral("/changes"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        return fail(photoWriteError(QStringLiteral("record the change")));
    // Set only after the commit, so a failed write leaves this process's view unchanged.
    m_knownGeneration = stamp.generation;
    m_indexId = stamp.index;
    return {};
}
