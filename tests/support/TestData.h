#pragma once

// The regression inputs under tests/data/<reader>/: hostile files and fuzz findings that once
// broke something, each named for what it broke.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestData {

QString folder(const QString &reader);

// The file names of a reader's folder, sorted.
QStringList names(const QString &reader);

QByteArray read(const QString &reader, const QString &name);

} // namespace TestData
