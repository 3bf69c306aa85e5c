/*
 * Hosts the Photos Library in a single top-level window that owns its model, paints its own
 * background and remembers its frame between openings. showPhotosLibrary reuses the window held in
 * openWindow() or makes one, centres it and then lets restoreFrame replace that placement. Saving
 * starts only after the restore, so the centring can't overwrite the stored frame before it is
 * read. Closing and destruction both stop the model's observing and clear the shared pointer.
 */
#include "viewer/photos/PhotosLibraryWindow.h"

#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/BundleInfo.h"
#include "platform/DefaultsStore.h"
#include "platform/windows/WindowGeometry.h"
#include "viewer/photos/PhotosBrowserModel.h"
#include "viewer/photos/PhotosBrowserView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPointer<PhotosLibraryWindow> &openWindow()
{
    // A QPointer, so it turns null even when the window is deleted without passing through a
    // close.
    static QPointer<PhotosLibraryWindow> window;
    return window;
}

// "x y width height" of the window's content, in logical pixels.
QString frameText(const QRect &frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// The reverse of frameText: "-1200 40 900 600" gives a frame at (-1200, 40), since a screen may
// lie left of the main one. Three parts, a part that isn't a whole number, or a width or height of
// 0 or less gives no frame.
std::optional<QRect> frameFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace

QString photosLibraryTitle(const QString &albumId, const QList<PhotosLibrary::Album> &albums)
{
    QString name = QStringLiteral("All");
    // An album id that isn't in the list also leaves "All", for instance before the albums have
    // arrived; refreshTitle runs again when they change.
    if (albumId != QLatin1String("all")) {
        for (const PhotosLibrary::Album &album : albums)
            if (album.id == albumId) {
                name = album.title;
                break;
            }
    }
    return QStringLiteral("Kolvane ") + BundleInfo::current().build.value_or(QString()) +
           QStringLiteral(" - Photos Library - ") + name;
}

PhotosLibraryWindow::PhotosLibraryWindow()
    : QWidget(nullptr, Qt::Window), m_model(new PhotosBrowserModel(this))
{
    setObjectName(QStringLiteral("PhotosLibraryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimumContentSize);
    resize(contentSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new PhotosBrowserView(*m_model);
    layout->addWidget(m_view);
    refreshTitle();
    // The title follows the album and the list, delivered at the next turn.
    connect(m_model, &PhotosBrowserModel::albumChanged, this, &PhotosLibraryWindow::refreshTitle, Qt::QueuedConnection);
    connect(m_model, &PhotosBrowserModel::albumsChanged, this, &PhotosLibraryWindow::refreshTitle, Qt::QueuedConnection);
}

// The model is the older child of this window, so leaving both to QObject would delete it ahead of
// the view that holds a reference to it.
PhotosLibraryWindow::~PhotosLibraryWindow()
{
    // The views first: the grid cancels its requests with the model's image manager.
    delete m_view;
    m_model->stopObserving();
    // The comparison matters because deletion comes after the close: a new window may have been
    // opened in between, and the old one must not clear its entry.
    if (openWindow() == this)
        openWindow() = nullptr;
}

void PhotosLibraryWindow::refreshTitle()
{
    setWindowTitle(photosLibraryTitle(m_model->album(), m_model->albums()));
}

void PhotosLibraryWindow::restoreFrame()
{
    const std::optional<QString> text = ToolSettings::sharedDefaults()->stringValue(QString::fromLatin1(frameKey));
    const std::optional<QRect> frame = text ? frameFromText(*text) : std::nullopt;
    if (frame) {
        for (const QScreen *screen : QGuiApplication::screens()) {
            // The stored frame counts only if it overlaps the usable area of a connected screen,
            // so a window last seen on a screen now gone keeps its centred place. A partial
            // overlap is enough.
            if (screen->availableGeometry().intersects(*frame)) {
                // A stored size below the minimum is raised in each direction on its own, with the
                // top left corner kept.
                const QSize size = frame->size().expandedTo(minimumContentSize);
                setGeometry(QRect(frame->topLeft(), size));
                break;
            }
        }
    }
    // Set also when nothing was stored or the frame was refused, so that later moves are saved
    // either way.
    m_savesFrame = true;
}

void PhotosLibraryWindow::saveFrame()
{
    // The geometry in these states isn't the one to come back to, so the last normal frame stays
    // stored.
    if (!m_savesFrame || isMinimized() || isMaximized() || isFullScreen())
        return;
    (void)ToolSettings::sharedDefaults()->setValue(QString::fromLatin1(frameKey), PlistValue(frameText(geometry())));
}

void PhotosLibraryWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        saveFrame();
}

void PhotosLibraryWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        saveFrame();
}

void PhotosLibraryWindow::closeEvent(QCloseEvent *event)
{
    // The clean-up: no more library notices, the caches dropped, the window forgotten; the
    // window and its model go with the close.
    m_model->stopObserving();
    // Cleared now and not left to the destructor, so a call to showPhotosLibrary before the
    // deletion makes a new window instead of reviving this one.
    if (openWindow() == this)
        openWindow() = nullptr;
    event->accept();
}

void PhotosLibraryWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(QGuiApplication::palette()));
}

void showPhotosLibrary(const std::optional<PhotoRef> &reveal)
{
    PhotosLibraryWindow *window = openWindow();
    if (!window) {
        window = new PhotosLibraryWindow;
        openWindow() = window;
        // The fallback place, needed when restoreFrame finds no usable frame.
        window->move(WindowGeometry::centredOrigin(window->size(),
                                                   WindowGeometry::visibleFrame(WindowGeometry::mainScreen())));
        window->restoreFrame();
    }
    if (reveal)
        window->model()->reveal(*reveal);
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// Null before the first showing and again from the close on.
PhotosLibraryWindow *photosLibraryWindow()
{
    return openWindow();
}
