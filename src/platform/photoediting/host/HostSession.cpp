/*
 * Sends two requests at once, for the editing input and for a quick picture, and opens the editor
 * window when both have answered, in whichever order. Each answer calls startWhenReady, which acts
 * only once. m_ending marks a session that is over, so a late answer opens no window. The library,
 * image manager and controller are references and must outlive the session.
 */
#include "HostSession.h"

#include "HostArguments.h"
#include "platform/Dispatch.h"
#include "platform/photoediting/PhotoEditingController.h"
#include "platform/photoediting/PhotoEditingHost.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <cstdio>

HostSession::HostSession(PhotoLibrary &library, PhotoImageManager &images, PhotoEditingController &controller,
                         const PhotoAsset &asset)
    : m_library(library), m_images(images), m_controller(controller), m_asset(asset)
{
}

HostSession::~HostSession() = default;

void HostSession::start()
{
    // Whether the editor takes up earlier adjustment data is asked here, on the editor's
    // thread; the worker reading the record gets the answer for the data seen now, and takes
    // the current version when the record holds other data by then.
    std::optional<PhotoAdjustmentData> seen = m_asset.adjustment;
    const bool takesSeen = seen && m_controller.canHandleAdjustmentData(*seen);
    const QPointer<HostSession> guarded(this);
    // The test handed over holds copies only, nothing of the session or the editor. Without
    // earlier adjustment data it answers false.
    m_library.requestContentEditingInput(
        m_asset.localIdentifier(),
        [seen, takesSeen](const PhotoAdjustmentData &data) { return takesSeen && seen && *seen == data; },
        [guarded](Result<PhotoEditingInput> input) {
            Dispatch::toMain([guarded, input = std::move(input)]() mutable {
                if (guarded)
                    guarded->inputArrived(std::move(input));
            });
        });

    QSize screen(1920, 1080);
    // The size is wanted in real pixels: a screen of 1280 by 800 at a ratio of 2 gives 2560 by
    // 1600.
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screen = (QSizeF(primary->size()) * primary->devicePixelRatio()).toSize();
    PhotoImageRequestOptions fast;
    fast.deliveryMode = PhotoDeliveryMode::fast;
    m_images.requestImage(m_asset.localIdentifier(), screen, PhotoContentMode::aspectFit, fast,
                          [guarded](const QImage &image, bool) {
                              if (guarded)
                                  guarded->placeholderArrived(image);
                          });
}

// Blocks until the alert is closed. It is static because it is also needed before a session
// exists.
void HostSession::showOpeningFailure(const QString &photoName, const QString &reason)
{
    std::fprintf(stderr, "kolvane-photos-host: %s\n", qPrintable(reason));
    QMessageBox box(QMessageBox::Critical, QString(),
                    PhotoEditingHost::failureText(photoName, tr("could not be opened in Kolvane Photos.")), QMessageBox::Ok);
    if (QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    box.setInformativeText(reason);
    box.exec();
}

void HostSession::inputArrived(Result<PhotoEditingInput> input)
{
    if (!input) {
        // The alert runs an event loop of its own, in which the picture may still arrive;
        // startWhenReady then stops because m_input is empty.
        showOpeningFailure(m_asset.originalName, input.error().message);
        m_ending = true;
        Q_EMIT ended(HostArguments::refused);
        return;
    }
    m_input = std::move(*input);
    startWhenReady();
}

// Keeps the first picture only. A null image still fills the optional, so it counts as an answer
// and the window does not wait for another.
void HostSession::placeholderArrived(const QImage &image)
{
    // A failed request hands a null picture: the editor goes on without one.
    if (!m_placeholder)
        m_placeholder = image;
    startWhenReady();
}

void HostSession::startWhenReady()
{
    if (m_ending || m_window || !m_input || !m_placeholder)
        return;
    // The commit captures the library and not the session, so it does not depend on the session's
    // lifetime.
    PhotoLibrary &library = m_library;
    m_window = std::make_unique<PhotoEditingHost>(
        m_controller, m_asset.originalName,
        [&library](PhotoEditingOutput output, std::function<void(Result<void>)> completion) {
            library.performContentEdit(std::move(output), std::move(completion));
        });
    connect(m_window.get(), &PhotoEditingHost::ended, this, [this](PhotoEditingHost::Outcome outcome) {
        m_ending = true;
        Q_EMIT ended(outcome == PhotoEditingHost::Outcome::done ? HostArguments::done : HostArguments::cancelled);
    });
    // By now the window has taken in the editor's view, and the editor gets its content before the
    // window shows.
    m_controller.startContentEditing(*m_input, *m_placeholder);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Not for use in a handler of the ended signal: the window emits its own from inside its methods
// and would be deleted under them.
void HostSession::closeWindow()
{
    m_window.reset();
}
