#pragma once

// The commands' tests: a real editor window on a 400 × 300 white picture, commands sent with a
// real action carrying their argument, and the undo steps they register counted.

#include "EditorFixture.h"

#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"

#include <QVariant>

class EditorCommandFixture : public EditorFixture {
protected:
    void SetUp() override;

    // Runs the command of `selector` on the window with an action carrying `tag` and `data`.
    void run(const char *selector, std::optional<int> tag = std::nullopt, const QVariant &data = {});
    void runText(const char *selector, const QString &text) { run(selector, std::nullopt, text); }

    // Adds a filled box object to the active layer (no undo step) and returns it.
    MarkObject addBox(const QRectF &rect, const QColor &color);

    ImageDocument &document() const { return *window->imageDocument(); }
    CanvasModel &model() const { return *document().canvas(); }
    EditorStatus &status() const { return window->status(); }
    static ToolSettings &settings() { return *ToolSettings::shared(); }
    // Changes registered with the document's undo history since the window opened, discardable
    // ones included.
    int steps = 0;

    EditorWindowController *window = nullptr;
};
