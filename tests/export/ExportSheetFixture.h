#pragma once

// The export sheet in its real window over a page of its own, driven by real mouse and key
// events; the callbacks record what they were called with.

#include "export/ExportSheet.h"
#include "export/ExportSheetWindow.h"
#include "export/ExportState.h"
#include "SheetInput.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

using namespace SheetInput;

class ExportSheetFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // A sheet over a picture of that size and frame count, with metadata or without.
    ExportSheet &open(QSize size, int frames, const ExportOptions &options, bool withMetadata = false);
    static ExportOptions optionsFor(const QString &type);

    // Whether the widget shows as part of the sheet.
    bool shows(const QWidget *widget) const;

    std::unique_ptr<QWidget> page;
    QPointer<ExportSheetWindow> window;
    ExportSheet *sheet = nullptr;
    ExportState *state = nullptr;
    int cancels = 0;
    QList<ExportOptions> exports;
};

// A picture of `frames` frames of one see-through layer each, opaque on its left half.
CanvasSnapshot halfSeeThrough(QSize size, int frames);
// XMP with a title.
std::optional<ImageMetadata> titledMetadata();
