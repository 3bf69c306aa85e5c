#pragma once

#include "files/PhotosLibrary.h"
#include "objects/PhotoRef.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PhotosBrowserModel;
class PhotosBrowserView;

// The one Photos Library window: a browser of the photo library's albums, made with a model
// of its own and deleted with it when it closes (never hidden). Content 980 × 660 centred on
// first use; after that the frame saved under "LMPhotosLibraryWindow" (when a screen still
// shows it), saved again at every move and resize.
class PhotosLibraryWindow : public QWidget {
    Q_OBJECT
public:
    PhotosLibraryWindow();
    ~PhotosLibraryWindow() override;

    static constexpr QSize contentSize{980, 660};
    static constexpr QSize minimumContentSize{640, 420};
    static constexpr char frameKey[] = "LMPhotosLibraryWindow";

    PhotosBrowserModel *model() const { return m_model; }
    PhotosBrowserView *view() const { return m_view; }

    // Puts the saved frame in place of the centred one, when there is one a screen shows.
    void restoreFrame();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void saveFrame();
    void refreshTitle();

    PhotosBrowserModel *m_model;
    PhotosBrowserView *m_view;
    bool m_savesFrame = false;
};

// Shows the window, making it (and its model) when there is none, and brings it to the front;
// with a photo, selects it in the window and scrolls to it.
void showPhotosLibrary(const std::optional<PhotoRef> &reveal = std::nullopt);
// The window while it is open.
PhotosLibraryWindow *photosLibraryWindow();
// "Kolvane <build> - Photos Library - <album>": the album's title, "All" for the whole library
// and for an album the list does not hold.
QString photosLibraryTitle(const QString &albumId, const QList<PhotosLibrary::Album> &albums);
