#pragma once

#include "platform/photos/picker/PhotoPickerDialog.h"

#include <QObject>
#include <QPointer>

// The "Import from Photos" command: shows the photo picker (a sheet on the key editor window
// without a sheet, else a centred window) and opens every pick as a new untitled document,
// each from its own copy in a new "Photos" temporary folder. One instance for the process.
class PhotosImporter : public QObject {
    Q_OBJECT
public:
    static PhotosImporter &shared();

    // Opens the picker, or brings the open one forward.
    void show();
    // The picker's answer: ends a sheet at once; hides a standalone window that has picks
    // until the last one was opened or reported, closes one without picks.
    void didFinishPicking(PhotoPickerDialog *picker, const QList<PhotoPickResult> &results);

    // The picker while it is open.
    PhotoPickerDialog *window() const { return m_window; }

private:
    PhotosImporter() = default;
    QPointer<PhotoPickerDialog> m_window;
};
