#pragma once

#include <QString>

// Opens the file as a new untitled document with its own window, named after the file without
// its extension, so that saving it asks for a place and never writes into the file. A failure
// is presented and opens nothing. Main thread.
void openAsUntitled(const QString &path);
