#pragma once

#include "export/BatchConverter.h"
#include "platform/Result.h"
#include "platform/codec/ExportOptions.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// What the batch does with one file, apart from when and where: which names it takes, the
// size it writes, how much memory it needs, and the bytes it encodes. Pure; any thread.
namespace BatchFile {

// What a run was started with: copies of the converter's fields.
struct Job {
    QList<QUrl> files;
    ExportOptions options;
    BatchConverter::Sizing sizing = BatchConverter::Sizing::keep;
    qint64 percent = 50;
    qint64 longest = 1600;
    QString output;  // the destination folder's path
};

// A layer package by its extension, whatever its letter case.
bool isPackage(const QString &fileName);
// A package, or a picture by the type its extension names.
bool isConvertible(const QString &fileName);
// The output's name before its extension: the source's name less its last extension.
QString baseName(const QString &fileName);
// The n-th name tried for an output: "base.ext", then "base 2.ext", "base 3.ext" …
QString outputName(const QString &base, const QString &extension, int n);

// The size written for a w × h source: the source's with `keep`; otherwise scaled (never
// enlarged for `longest`), each side rounded halves away from zero and held to 1…20,000.
// `percent` and `longest` below 1 count as 1.
QSize outputSize(qint64 width, qint64 height, BatchConverter::Sizing sizing, qint64 percent, qint64 longest);

// The memory converting these bytes takes at its peak, from the picture's headers: the decoded
// images and the copies the snapshot and the encoder make. None when the headers state no size
// (a layer package checks its own). Fails as PictureBudget::tooLarge when that alone passes what
// this computer can give.
Result<std::optional<qint64>> memoryEstimate(const QByteArray &bytes, bool package);

// The encoded file, whether pages of the source were left out, and whether the source broke
// off inside its picture (then the file holds the part that decoded).
struct Encoded {
    QByteArray bytes;
    bool skippedPages = false;
    bool incomplete = false;
};

// Decodes the bytes (a package through the package reader, anything else through the picture
// decoder with the limits of outside input), sizes them as the job says and encodes them in
// the job's type (PNG written the batch way: PngWriting::batch).
Result<Encoded> encode(const QByteArray &bytes, bool package, const Job &job);

// Makes the folder and its parents; an existing folder is no failure.
Result<void> makeFolder(const QString &path);

// Removes the hidden temporary files our own writes leave in the folder when the program is
// killed mid-write (".kolvane-" and a random name), once they are more than a day old: regular
// files of this user only. The number removed.
int removeLeftovers(const QString &folder);

} // namespace BatchFile
