#pragma once

// The Photos Library window and its model over a fixture library, with real editor windows.

#include "EditorFixture.h"

#include "documents/support/ScriptedPrompter.h"
#include "support/photos/PhotoFixtures.h"

#include <QString>

#include <memory>

class PhotosBrowserModel;
class PhotosBrowserPane;
class PhotosLibraryWindow;

class PhotosWindowFixture : public EditorFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the workers and the posted work until both are quiet.
    static void settleAll();
    // Waits for the model's next album load (true when it came).
    static bool waitForLoad(PhotosBrowserModel &model, int ms = 10000);
    // The window made by showPhotosLibrary with its first album load in.
    PhotosLibraryWindow *shownWindow();
    static PhotosBrowserPane *browserOf(PhotosLibraryWindow *window);
    // The original names of the window's grid, in order.
    QStringList gridNames(PhotosLibraryWindow *window) const;
    // Waits until no cell in view waits for its thumbnail.
    static bool waitForThumbnails(PhotosBrowserPane *browser, int ms = 10000);

    PhotoFixtures::Library fixture;
    // An alert nobody expects fails the test instead of waiting for a click.
    std::unique_ptr<ScriptedPrompter> prompter;
};
