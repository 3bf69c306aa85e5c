/*
 * Finds, lists and reads the regression inputs of one reader, under a root path fixed at build
 * time.
 */
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace TestData {

QString folder(const QString &reader)
{
    return QStringLiteral(KOLVANE_TEST_DATA "/") + reader;
}

QStringList names(const QString &reader)
{
    const QStringList found = QDir(folder(reader)).entryList(QDir::Files, QDir::Name);
    // Without this a test looping over the names would pass having checked nothing.
    EXPECT_FALSE(found.isEmpty()) << "no regression inputs in " << folder(reader).toStdString();
    return found;
}

QByteArray read(const QString &reader, const QString &name)
{
    QFile file(folder(reader) + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) {
        // The test fails here, and the caller carries on with empty bytes.
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace TestData
