#pragma once

#include "platform/Result.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PhotoGridView;
class PhotoImageManager;
class PhotoLibrary;
class QDialogButtonBox;
class QPushButton;
class QTreeWidget;

// What a pick hands over: the photo's current version as a file of its own.
class PhotoItemProvider {
public:
    PhotoItemProvider() = default;
    PhotoItemProvider(PhotoLibrary *library, QString assetId);

    // The type identifiers the photo can be handed over as: its current version's type.
    QStringList registeredTypeIdentifiers() const;
    // On a worker: copies the current version into a new private folder, named after the
    // original (with the current version's extension), and calls `completion` there with the
    // copy's path or the error. The copy is removed once the completion returns.
    void loadFileRepresentation(const QString &type, std::function<void(Result<QString> file)> completion) const;

private:
    PhotoLibrary *m_library = nullptr;
    QString m_assetId;
};

struct PhotoPickResult {
    QString assetId;
    PhotoItemProvider itemProvider;
};

// The "Import from Photos" picker: the albums with their counts beside a grid of the album's
// pictures (images only), any number of them picked, "Cancel" and the default "Import". It
// reads the library with its own rights, so it lists also without the user's read-write
// access. Either button, or closing it, reports the picks (none for Cancel) once.
class PhotoPickerDialog : public QDialog {
    Q_OBJECT
public:
    PhotoPickerDialog(PhotoLibrary &library, PhotoImageManager &images, QWidget *parent = nullptr);
    ~PhotoPickerDialog() override;

    static constexpr QSize contentSize{900, 620};

    PhotoGridView *grid() const { return m_grid; }
    QTreeWidget *albumList() const { return m_albums; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Shows the album with that row of the list.
    void showAlbum(int row);
    // Reads the albums afresh (the library changed).
    void reloadAlbums();

Q_SIGNALS:
    void finishedPicking(const QList<PhotoPickResult> &results);

protected:
    void done(int result) override;

private:
    PhotoLibrary &m_library;
    QTreeWidget *m_albums = nullptr;
    PhotoGridView *m_grid = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_reported = false;
};
