/*
 * Links one top-level widget to its document and routes every way of closing it. A close event
 * from the widget is refused and queued as performClose, which either closes just this window or
 * lets the document decide; close then does the real work once. Live controllers are kept in a
 * list so that one can be found from its widget.
 */
#include "documents/WindowController.h"

#include "documents/Document.h"

#include <QCloseEvent>
#include <QEvent>
#include <QList>

namespace {

QList<WindowController *> &liveControllers()
{
    static QList<WindowController *> list;
    return list;
}

} // namespace

WindowController::WindowController(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window ? window : new QWidget)
{
    // The filter is how close requests and activation reach this class without subclassing the
    // widget.
    m_window->installEventFilter(this);
    liveControllers().append(this);
}

WindowController::~WindowController()
{
    liveControllers().removeAll(this);
    if (m_document)
        m_document->removeWindowController(this);
    // The widget is destroyed only after this body, so the filter goes while the controller is
    // still whole.
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowController::setDocument(Document *document)
{
    m_document = document;
}

void WindowController::showWindow()
{
    if (m_closed)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WindowController::close()
{
    if (m_closed)
        return;
    // Set before windowWillClose, so a close called from inside that hook returns at once.
    m_closed = true;
    windowWillClose();
    // Lets the widget's close event pass the event filter, which would otherwise refuse it and
    // queue another request.
    m_closing = true;
    m_window->close();
    m_closing = false;
    if (m_document)
        m_document->removeWindowController(this);
    // Deferred, because callers further up the stack may still be using this controller.
    deleteLater();
}

void WindowController::performClose(std::function<void(bool)> done)
{
    if (m_closed) {
        if (done)
            done(true);
        return;
    }
    Document *document = m_document;
    // With two windows open, closing one loses nothing, so no question is asked. A document that
    // does not list this controller is not asked either.
    if (!document || document->windowControllers().size() > 1 || !document->windowControllers().contains(this)) {
        close();
        if (done)
            done(true);
        return;
    }
    // The answer may come later, when the document could already be gone; the weak pointer then
    // skips the close, and done still gets the answer.
    QPointer<Document> guarded(document);
    document->canCloseDocument([guarded, done = std::move(done)](bool mayClose) {
        if (mayClose && guarded)
            guarded->close();
        if (done)
            done(mayClose);
    });
}

void WindowController::synchronizeWindowTitleWithDocumentName()
{
    const QString name = m_document ? m_document->displayName() : QString();
    // Qt shows the edited marker in place of "[*]"; without it setWindowModified would have
    // nowhere to put it.
    m_window->setWindowTitle(windowTitleForDocumentDisplayName(name) + QStringLiteral("[*]"));
}

QString WindowController::windowTitleForDocumentDisplayName(const QString &displayName) const
{
    return displayName;
}

void WindowController::setDocumentEdited(bool edited)
{
    m_window->setWindowModified(edited);
}

WindowController *WindowController::forWindow(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (WindowController *controller : liveControllers())
        if (controller->window() == window)
            return controller;
    return nullptr;
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get()) {
        if (event->type() == QEvent::Close && !m_closing) {
            // A close request: the document may want to ask first, which cannot happen inside
            // the close event itself.
            event->ignore();
            // The queued call is dropped if this controller is destroyed before it runs.
            QMetaObject::invokeMethod(this, [this] { performClose(); }, Qt::QueuedConnection);
            return true;
        }
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
    }
    return QObject::eventFilter(watched, event);
}
