#pragma once

#include "platform/photos/PhotoEditing.h"

#include <QImage>

#include <memory>

class CanvasModel;

// The picture a photo editing session starts on: the first source that works, silently.
namespace StartingModel {

// The full-size file read on the calling thread (a file that breaks off inside the picture
// does not count: rendering it back would cut the photo short), else the placeholder as one
// frame, else a transparent 800 × 600 canvas. The file's metadata and facts are left out.
std::unique_ptr<CanvasModel> make(const PhotoEditingInput &input, const QImage &placeholder);

} // namespace StartingModel
