#pragma once

// Pictures on disk for the batch converter's tests: a fresh folder, files of any type written
// in it, FIFOs that hold a reader until the test feeds them, and runs waited for on signals.

#include "export/BatchConverter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class BatchFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // A file in `folder` (the fixture's own when empty) holding `image` in that type; its URL.
    QUrl writePicture(const QString &name, const QImage &image, const QString &type = QStringLiteral("public.png"),
                      const QString &folder = QString());
    QUrl writeBytes(const QString &name, const QByteArray &bytes, const QString &folder = QString());
    QString subfolder(const QString &name);

    // A converter owned as the window owns it.
    static std::shared_ptr<BatchConverter> makeConverter(int workers = 0);
    // Starts it and runs the event loop until its finish arrives; false when it never came.
    static bool runToEnd(BatchConverter &converter, int ms = 60000);
    static bool waitForFinish(BatchConverter &converter, int ms = 60000);

    // The names in a folder, hidden ones too, sorted; empty for a folder that is not there.
    static QStringList namesIn(const QString &folder);
    // The pixel size a written file decodes to.
    static QSize decodedSize(const QString &path);

    QString folder;
};

// A named pipe in a folder: a reader that opens it waits until the test writes the bytes.
class Fifo {
public:
    Fifo(const QString &folder, const QString &name);
    ~Fifo();
    QUrl url() const;
    // Runs the event loop until something has it open for reading.
    bool waitForReader(int ms = 20000);
    // Writes the bytes and closes it, so the reader gets them and then the end.
    bool feed(const QByteArray &bytes);

private:
    QString m_path;
    int m_fd = -1;
};

// A small picture with distinct quadrants, encoded as that type.
QByteArray pictureBytes(const QImage &image, const QString &type);
