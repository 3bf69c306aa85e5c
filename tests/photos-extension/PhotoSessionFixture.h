#pragma once

// A photo editing session on the offscreen platform: a fixture photo library put in place of
// the program's, the controller, and its view placed in a shown window as a host would.

#include "photos-extension/PhotoEditingViewController.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CanvasView;

class PhotoSessionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ---- Photos -----------------------------------------------------------------------------
    // A file of these bytes in the test's folder.
    QString writeFile(const QString &name, const QByteArray &bytes);
    // An input naming a file only (no library behind it).
    static PhotoEditingInput fileInput(const QString &path);
    // A photo of these bytes added to the fixture library, and the library's input for it.
    PhotoEditingInput libraryInput(const QByteArray &bytes, const QString &name);

    // ---- The session --------------------------------------------------------------------------
    // Starts the controller on the input in a shown window and lets the queued fit run.
    PhotoEditingViewController &start(const PhotoEditingInput &input, const QImage &placeholder = QImage());
    PhotoEditingViewController &controller() { return *m_controller; }
    CanvasView &canvas();
    QWidget &window() { return *m_window; }
    // The picture's one layer as it is now.
    QImage picture();

    // ---- Real events on the canvas --------------------------------------------------------
    void mouse(QEvent::Type type, QPointF canvasPoint, Qt::MouseButton button, Qt::MouseButtons buttons);
    // A left-button drag from one canvas point to another, in pixel steps.
    void drag(QPointF from, QPointF to);
    // A brush stroke across the picture's middle third.
    void stroke();
    // Selects the canvas box (10, 10, 40 × 30) (y up) and drags it by `offset` with the move
    // tool: a floating selection.
    void floatBox(QPointF offset);

    // ---- Finishing ----------------------------------------------------------------------------
    struct Finished {
        std::optional<PhotoEditingOutput> output;
        bool onMainThread = true;
        bool beforeReturn = false;  // the completion ran inside finishContentEditing
    };
    // Finishes and waits for the completion (10 s at most).
    Finished finish();

    QString folder;
    PhotoFixtures::Library fixture;

private:
    std::unique_ptr<PhotoEditingViewController> m_controller;
    std::unique_ptr<QWidget> m_window;
};

// Runs the event loop until what is queued now, and what that queues, has run.
void settle();
