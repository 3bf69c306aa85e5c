/*
 * Prepares image documents for the save tests and reads back what a save wrote. SetUp hands a
 * private settings store to ImageDocument and keeps the pointer it replaces, which TearDown
 * returns, so a choice made in one test does not reach the next. The helpers then make edits, swap
 * in built snapshots and read files from disk.
 */
#include "SaveFixture.h"

#include "export/SavePanelOptions.h"
#include "model/CanvasModel.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"

#include <QFile>
#include <QUuid>

void SaveFixture::SetUp()
{
    ImageDocumentsFixture::SetUp();
    saveSettings = std::make_unique<DefaultsStore>(QStringLiteral("test.save"), folder + QStringLiteral("/save-defaults"));
    previousSettings = ImageDocument::setSaveSettings(saveSettings.get());
    SavePanelOptions::install();
    Document::setLastPanelFolder(folder);
}

void SaveFixture::TearDown()
{
    ImageDocument::setSavePanelAccessoryMaker({});
    // Done while saveSettings still owns the store, since ImageDocument was given a bare pointer
    // to it.
    ImageDocument::setSaveSettings(previousSettings);
    ImageDocumentsFixture::TearDown();
    Document::setLastPanelFolder({});
}

ImageDocument *SaveFixture::openPicture(const QString &name, const QImage &image, const QString &type)
{
    return open(writeFile(name, encoded(image, type)));
}

void SaveFixture::addLayer(ImageDocument *document)
{
    document->canvas()->newLayer();
    document->undoManager()->closeOpenStep();
}

void SaveFixture::installPicture(ImageDocument *document, const CanvasSnapshot &snapshot)
{
    document->installCanvas(std::make_unique<CanvasModel>(snapshot));
}

QByteArray SaveFixture::bytesOf(const QString &path) const
{
    QFile file(path);
    // A file that cannot be opened reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SaveFixture::setting(const QString &key) const
{
    // A key that is not stored reads as false; contains() tells the two apart.
    return saveSettings->objectBool(key).value_or(false);
}

CanvasSnapshot layeredPicture(int width, int height, int frames, int layers)
{
    CanvasSnapshot snapshot;
    snapshot.width = width;
    snapshot.height = height;
    for (int f = 0; f < frames; ++f) {
        Frame frame;
        frame.id = QUuid::createUuid();
        // Hues step by 97 per frame and 41 per layer: frame 1, layer 2 gets 97 + 82 = 179.
        for (int l = 0; l < layers; ++l)
            frame.layers.append(LayerSnapshot{QUuid::createUuid(), QStringLiteral("Layer %1").arg(l), true, 1,
                                              TestImages::filled(width, height, QColor::fromHsv((f * 97 + l * 41) % 360, 200, 230)),
                                              {}});
        snapshot.frames.append(frame);
    }
    return snapshot;
}
