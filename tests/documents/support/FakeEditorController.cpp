/*
 * Stands in for the editor window in document tests. The calls a document makes on it are added as
 * text to one list, so a test can check their order, and an Installer makes new image documents
 * use these fakes while it lives.
 */
#include "documents/support/FakeEditorController.h"

#include "documents/ImageDocument.h"

#include <QPointer>

FakeEditorController::FakeEditorController()
    : EditorWindowControllerBase(new QWidget)
{
    window()->resize(320, 240);
}

void FakeEditorController::setAdjusting(bool adjusting)
{
    calls << (adjusting ? QStringLiteral("setAdjusting true") : QStringLiteral("setAdjusting false"));
}

void FakeEditorController::setUpContent()
{
    ++setUpCount;
    calls << QStringLiteral("setUpContent");
}

void FakeEditorController::setViewerMode(bool on)
{
    viewing = on;
    calls << (on ? QStringLiteral("setViewerMode true") : QStringLiteral("setViewerMode false"));
}

FakeEditorController::Installer::Installer()
{
    ImageDocument::setWindowControllerMaker([this](ImageDocument *) {
        auto *controller = new FakeEditorController;
        controller->viewing = viewingAtStart;
        made << controller;
        return controller;
    });
}

FakeEditorController::Installer::~Installer()
{
    // The installed maker points to this object, so it must be replaced before the object is gone.
    ImageDocument::setWindowControllerMaker({});
}
