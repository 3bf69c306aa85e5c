#pragma once

// The export sheet in its real window over a page of its own, driven by real mouse and key
// events; the callbacks record what they were called with.

#include "export/ExportSheet.h"
#include "export/ExportSheetWindow.h"
#include "export/ExportState.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QMenu;
class QToolButton;

class ExportSheetFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // A sheet over a picture of that size and frame count, with metadata or without.
    ExportSheet &open(QSize size, int frames, const ExportOptions &options, bool withMetadata = false);
    static ExportOptions optionsFor(const QString &type);

    // Chooses an item of a pop-up by its title: the list opens on a click and takes the keys.
    static void choose(QComboBox *menu, const QString &title);
    // Presses the menu button and, once its menu shows, runs `inMenu` on it.
    static void withMenuOf(QToolButton *button, const std::function<void(QMenu *)> &inMenu);
    // Clicks into the field, selects its text and types over it.
    static void typeInto(QWidget *field, const QString &text);
    // Clicks a check box on its box.
    static void clickBox(QAbstractButton *box);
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
