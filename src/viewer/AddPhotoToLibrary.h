#pragma once

#include "platform/photos/PhotoLibrary.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Adds encoded picture bytes to the shared photo library as a new photo, once access at the
// add-only level was answered with `status`, with those options (a picture encoded anew names
// its source file there). The completion runs on the main thread: no message on success, else
// what to tell the user.
void addPhotoToLibrary(PhotoAuthorizationStatus status, QByteArray bytes, PhotoCreationOptions options,
                       std::function<void(const std::optional<QString> &message)> completion);
