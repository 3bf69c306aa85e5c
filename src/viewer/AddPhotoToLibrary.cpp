/*
 * Checks the access first, then creates the asset on a background queue and posts the outcome to
 * the main thread, so neither path calls the completion directly.
 */
#include "viewer/AddPhotoToLibrary.h"

#include "platform/Dispatch.h"

void addPhotoToLibrary(PhotoAuthorizationStatus status, QByteArray bytes, PhotoCreationOptions options,
                       std::function<void(const std::optional<QString> &message)> completion)
{
    // Limited access is enough to add a picture; other statuses end here without touching the
    // library.
    if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited) {
        Dispatch::toMain([completion] {
            completion(QStringLiteral("Kolvane may not add to Photos. Check the permissions of its folder."));
        });
        return;
    }
    Dispatch::async(Dispatch::Priority::userInitiated, [bytes = std::move(bytes), options = std::move(options), completion] {
        const Result<QString> added = PhotoLibrary::shared().createAsset(bytes, options);
        // Stays empty on success; an error without text gets a general sentence, so a failure is
        // not shown blank.
        std::optional<QString> message;
        if (!added)
            message = added.error().message.isEmpty() ? QStringLiteral("Photos did not take the picture.")
                                                      : added.error().message;
        Dispatch::toMain([completion, message] { completion(message); });
    });
}
