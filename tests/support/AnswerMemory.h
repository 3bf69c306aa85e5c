#pragma once

#include <QImage>

// Whether the image's pixels lie in a read-only mapping of a decoder helper's answer memory
// (read-only: a write would fault, never change it).
bool onReadOnlyAnswerMemory(const QImage &image);
