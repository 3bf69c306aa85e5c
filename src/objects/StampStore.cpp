/*
 * Keeps a list of custom stamps in step with a folder of files and draws their art. The
 * constructor reads the folder once; after that add and remove change the disk first and the list
 * second, and emit customsChanged only when the list has changed. File names start with a padded
 * time that rises with each add to the same store, so sorting by name on load gives the order of
 * adding. Menu images go through the same drawing function as any other painter passed in.
 */
#include "objects/StampStore.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "objects/ObjectDrawing.h"
#include "platform/CanvasPainter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

const QString extension = QStringLiteral("lmstamp");

// "%017.0f" without the C library (which would follow the locale's digits).
QString zeroPadded17(double v)
{
    // Negative times become 0. The fixed width makes plain string order agree with number order:
    // unpadded, "10" would sort before "9".
    QString digits = QString::number(std::max(0.0, std::round(v)), 'f', 0);
    if (digits.size() < 17)
        digits.prepend(QString(17 - digits.size(), QLatin1Char('0')));
    return digits;
}

} // namespace

StampStore &StampStore::shared()
{
    // Never deleted, so its destructor does not run among the other statics when the program
    // exits.
    static StampStore *store = new StampStore();
    return *store;
}

namespace {

// Stamp files hold an outline or one small picture; anything larger is not one of ours.
constexpr qint64 maxStampFileSize = qint64(64) << 20;

// The folder holds copies of pictures: it is made owner-only as it is made (never made open and
// narrowed afterwards), and one found open to others is narrowed, or refused when that fails.
Result<void> ownerOnlyFolder(const QString &path)
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileInfo info(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        // Only the last folder gets the owner-only permissions; parents that have to be made on
        // the way get the default ones.
        if (!QDir().mkpath(parent) || !QDir().mkdir(info.absoluteFilePath(), ownerOnly))
            return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("The stamp folder couldn’t be created."));
        return {};
    }
    if (!info.isDir())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The stamp folder couldn’t be created."));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((info.permissions() & others) && !QFile::setPermissions(path, ownerOnly))
        return fail(ErrorCode::fileWriteNoPermission,
                    QStringLiteral("The stamp folder couldn’t be made private to you."));
    return {};
}

} // namespace

QString StampStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kolvane/Stamps");
}

StampStore::StampStore(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : folder)
{
    // The clock has millisecond steps, so its value ends in three zeros: 1700000000000 ms becomes
    // 1700000000000000, 16 digits, and gets one leading zero in the name.
    microsecondsNow = [] { return double(QDateTime::currentMSecsSinceEpoch()) * 1000.0; };
    QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) { return QFileInfo(n).suffix() != extension; }),
                names.end());
    std::sort(names.begin(), names.end());  // plain string order: the names start with the time
    for (const QString &name : names) {
        const QString path = m_folder + QLatin1Char('/') + name;
        QFile file(path);
        // The size is tested before reading, so an oversized file is never loaded into memory. Any
        // failure here or below skips that one file and the loop goes on.
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxStampFileSize)
            continue;
        const auto root = PlistValue::fromBinary(file.read(file.size()));
        if (!root)
            continue;
        const auto art = KeyedDecoder::decode<StampArt>(*root);
        if (!art)
            continue;
        m_customs.append(Custom{path, *art});
    }
}

Result<void> StampStore::add(const StampArt &art)
{
    // Equal art counts as success, with no file written and no signal sent.
    if (std::any_of(m_customs.begin(), m_customs.end(), [&](const Custom &c) { return c.art == art; }))
        return {};
    if (Result<void> folder = ownerOnlyFolder(m_folder); !folder)
        return folder;
    double v = std::floor(microsecondsNow());
    // Makes each number greater than the last one used: after 5000, a clock still showing 5000
    // gives 5001. Two adds within one millisecond therefore keep their order.
    if (v <= m_lastName + 1)
        v = m_lastName + 1;
    const QString name = zeroPadded17(v) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    bool ok = false;
    const double number = name.left(17).toDouble(&ok);
    // Set before the file is written, so a save that fails still uses up its number.
    m_lastName = ok ? number : 0;
    const QString path = m_folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    const auto bytes = PlistValue(KeyedEncoder::encode(art)).toBinary();
    if (!bytes)
        return fail(bytes.error());
    QSaveFile file(path);
    // Unbuffered, so a write cut short shows in its count instead of committing a cut-off file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(*bytes) != bytes->size() ||
        !file.commit())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The stamp couldn’t be saved."));
    // Reached only after the commit succeeded, so an entry added here has a complete file behind
    // it.
    m_customs.append(Custom{path, art});
    Q_EMIT customsChanged();
    return {};
}

Result<void> StampStore::remove(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    // Compares the parent of the cleaned path with the store's folder, so only direct children
    // pass: a file in a subfolder is refused, and so is a path that leaves the folder through
    // "..".
    if (info.isSymLink() || QFileInfo(path).absolutePath() != folder || path == folder)
        return fail(ErrorCode::fileWriteNoPermission,
                    QStringLiteral("“%1” is not one of the stamps and was left alone.").arg(info.fileName()));
    QFile::remove(path);
    const QString name = QFileInfo(file).fileName();
    const auto before = m_customs.size();
    // Matches by file name alone, so a relative or otherwise differently spelled path still finds
    // its entry. The check above has already tied the path to this folder.
    m_customs.removeIf([&](const Custom &c) { return QFileInfo(c.file).fileName() == name; });
    if (m_customs.size() != before)
        Q_EMIT customsChanged();
    return {};
}

bool drawStampArt(QPainter &painter, const StampArt &art, const QRectF &rect, const QRectF &box)
{
    if (!painter.isActive())
        return false;
    const QRectF d = box.translated(rect.center());
    if (art.picture)
        if (const auto image = cachedPicture(*art.picture)) {
            CanvasGeometry::drawImage(painter, d, *image, true);
            return true;
        }
    QPainterPath path = art.fittedPath(d);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, QColor(0, 0, 0));
    return true;
}

StampTemplateImage templateImage(const StampArt &art, int size)
{
    const int s = std::max(1, size);
    QImage image(s, s, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before the art is drawn over it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painting before the image is copied into the result.
        CanvasPainter cp(&image);
        // For size 32 and aspect 2 the box is 30 × 15 with its origin at −15,−8 (−7.5 rounded away
        // from zero); moved to the centre 16,16 it starts at 1,8. Sizes 1 and 2 pass −1 or 0, and
        // box raises the sides to 1.
        drawStampArt(cp.painter(), art, QRectF(0, 0, s, s), art.box(s - 2, QPointF(0, 0)));
    }
    return StampTemplateImage{image, !art.picture.has_value()};
}
