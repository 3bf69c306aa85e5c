#pragma once

// A real canvas model with its own undo manager, a status and settings on a fresh defaults
// domain, a metadata store and EditorActions that record what they are asked, for the panels'
// tests; widgets under test go into a shown, active window.

#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/EditorActions.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

struct RecordedAdjust {
    std::optional<Adjustment> adjustment;
    bool final = false;
};

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The recording closures; `adjust` ends adjusting on a final call, as the window does.
    EditorActions recordingActions();
    // Puts `widget` into a shown, active window.
    void showInWindow(QWidget *widget, QSize size = QSize(480, 360));
    // A rectangular selection on the model (announced through the layers revision).
    void select(const QRectF &rect);
    std::optional<QString> stored(const char *key) const;

    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<ToolSettings> settings;
    std::unique_ptr<EditorStatus> status;
    std::unique_ptr<UndoManager> undo;
    std::unique_ptr<CanvasModel> model;
    std::unique_ptr<MetadataStore> metadata;
    std::unique_ptr<QWidget> window;

    std::vector<RecordedAdjust> adjusts;
    std::vector<double> zooms;
    std::vector<bool> fits;
    int fitAgains = 0;
    std::vector<bool> viewings;
    std::vector<int> browses;
    int resizeImages = 0;
    int resizeCanvases = 0;
    int exports = 0;
};

// The Boolean stored under a key, none when absent or of another type.
std::optional<bool> storedBool(const DefaultsStore &store, const char *key);
