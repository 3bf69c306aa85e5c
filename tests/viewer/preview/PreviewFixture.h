#pragma once

// Real files for the quick preview, made by ImageMagick, exiftool and ffmpeg in the test
// sandbox, the decoder helpers installed as the codec's route, a counted beep and a recording
// open entry of the shell table; every test ends with no panel open.

#include "editor/shell/EditorShell.h"
#include "platform/beep/SystemBeep.h"
#include "viewer/VideoPlayback.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class DecodeRoute;

class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path in this test's folder.
    QString path(const QString &name) const;
    // Runs a tool with an argument list; a failure fails the test.
    static bool run(const QString &program, const QStringList &arguments);
    // A flat JPEG (or any type ImageMagick writes, by the name's extension) of that size, with
    // an EXIF orientation written by exiftool when it is not 1.
    QString picture(const QString &name, int width, int height, int orientation = 1);
    // A file holding text.
    QString textFile(const QString &name);
    static QList<QUrl> urls(const QStringList &paths);

    // Lets every thumbnail and video worker finish and their answers arrive.
    static void settle();

    // The URLs the shell's openURLs was asked to open, in order.
    QList<QList<QUrl>> opened;
    std::unique_ptr<ScopedBeepCounter> beeps;

private:
    QString m_folder;
    DecodeRoute *m_previousRoute = nullptr;
    EditorShell m_previousShell;
};
