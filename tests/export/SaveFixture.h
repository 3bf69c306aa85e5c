#pragma once

#include "documents/support/ImageDocumentsFixture.h"
#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

struct CanvasSnapshot;

// Image documents saved with scripted alerts and panels, the real options view, and the two
// "never" settings in a store of their own.
class SaveFixture : public ImageDocumentsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of that type with the picture, opened.
    ImageDocument *openPicture(const QString &name, const QImage &image, const QString &type);
    // The picture with a second layer (an edit).
    static void addLayer(ImageDocument *document);
    static void installPicture(ImageDocument *document, const CanvasSnapshot &snapshot);
    QByteArray bytesOf(const QString &path) const;
    bool setting(const QString &key) const;

    std::unique_ptr<DefaultsStore> saveSettings;
    DefaultsStore *previousSettings = nullptr;
};

// A picture of `frames` frames with `layers` layers each, opaque colours on the lower half.
CanvasSnapshot layeredPicture(int width, int height, int frames, int layers);
