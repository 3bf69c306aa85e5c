// The application's New Image dialog and New from Clipboard.
#include "app/AppDelegate.h"

#include "platform/beep/SystemBeep.h"
#include "documents/BackgroundReading.h"
#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/BackgroundChoice.h"
#include "editor/Pasteboard.h"
#include "editor/SizeDialog.h"
#include "objects/ToolSettings.h"

void AppDelegate::runNewImageDialog(const std::optional<QUrl> &folder)
{
    DocumentController *controller = DocumentController::shared();
    if (!controller || !controller->readsInBackground()) {
        const std::optional<QImage> picture = imageFromPasteboard();
        runNewImageDialogFor(picture ? picture->size() : QSize(800, 600), folder);
        return;
    }
    // The proposed size comes from the clipboard's picture, decoded on a worker as a paste's is;
    // a decode called off still shows the dialog, with the usual size.
    readInBackground<std::optional<QImage>>(
        controller, EditorWindowController::pasteProgressText(),
        [candidates = pasteboardPictureData()] { return decodeFirstPicture(candidates); },
        [folder](std::optional<std::optional<QImage>> picture) {
            runNewImageDialogFor(picture && *picture ? (*picture)->size() : QSize(800, 600), folder);
        });
}

void AppDelegate::runNewImageDialogFor(QSize proposed, const std::optional<QUrl> &folder)
{
    runSizeDialog(QStringLiteral("New Image"), QStringLiteral("Choose the size of the new image."), proposed.width(),
                  proposed.height(), SizeDialogOption::background, nullptr, [folder](int width, int height, int packed) {
                      const int choice = (packed >> SizeAnswerBits::backgroundShift) & 0xFF;
                      ImageDocument::nextBlankSize = QSizeF(width, height);
                      switch (allCases<BackgroundChoice>().value(choice, BackgroundChoice::transparent)) {
                      case BackgroundChoice::transparent:
                          ImageDocument::nextBackground.reset();
                          break;
                      case BackgroundChoice::white:
                          ImageDocument::nextBackground = QColor::fromRgbF(1, 1, 1, 1);
                          break;
                      case BackgroundChoice::secondary:
                          ImageDocument::nextBackground = ToolSettings::shared()->secondary().toRgb();
                          break;
                      }
                      ImageDocument::nextSaveFolder = folder;
                      openUntitledDocument();
                      // Only the hand: a selection tool suits a new blank picture as it is.
                      ToolSettings &settings = *ToolSettings::shared();
                      if (settings.tool() == Tool::hand)
                          settings.setTool(Tool::brush);
                      // For the next new document, whether or not this one opened.
                      ImageDocument::nextBlankSize = QSizeF(800, 600);
                      ImageDocument::nextBackground.reset();
                      ImageDocument::nextSaveFolder.reset();
                  });
}

void AppDelegate::newFromClipboard()
{
    const auto newFrom = [](const std::optional<QImage> &picture) {
        if (!picture) {
            systemBeep();
            return;
        }
        ImageDocument::nextImage = *picture;
        openUntitledDocument();
        // Taken by the new document, or left over when it failed: not for the next one.
        ImageDocument::nextImage.reset();
    };
    DocumentController *controller = DocumentController::shared();
    if (!controller || !controller->readsInBackground()) {
        newFrom(imageFromPasteboard());
        return;
    }
    // Decoded on a worker, as a paste's picture is.
    readInBackground<std::optional<QImage>>(
        controller, EditorWindowController::pasteProgressText(),
        [candidates = pasteboardPictureData()] { return decodeFirstPicture(candidates); },
        [newFrom](std::optional<std::optional<QImage>> picture) {
            if (picture)  // not called off
                newFrom(*picture);
        });
}
