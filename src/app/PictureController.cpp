/*
 * Tracks where the current open request came from, chooses between the Open panel and a folder
 * chooser, and answers two menu commands. Commands keeps no state of its own and forwards to the
 * controller that owns it. OriginScope changes the controller's origin, which routing reads when
 * it decides whether a file goes to a separate copy.
 */
#include "app/PictureController.h"

#include "app/AppDelegate.h"
#include "documents/OpenPanel.h"
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "platform/commands/CommandAction.h"

#include <QAction>

PictureController::PictureController(DefaultsStore *store, QObject *parent) : DocumentController(store, parent) {}

PictureController::~PictureController() = default;

PictureController *PictureController::shared()
{
    return qobject_cast<PictureController *>(DocumentController::shared());
}

// The old origin is saved before the body overwrites it, so nested scopes unwind correctly:
// inside, outside, then inside again. The controller must outlive the scope.
PictureController::OriginScope::OriginScope(PictureController &controller, RequestOrigin origin)
    : m_controller(controller), m_previous(controller.m_origin)
{
    controller.m_origin = origin;
}

PictureController::OriginScope::~OriginScope()
{
    m_controller.m_origin = m_previous;
}

void PictureController::openDocument()
{
    // Only a probe: the standard panel is made again by the document controller.
    if (const std::unique_ptr<QObject> probe = makePanel(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"));
        probe && qobject_cast<OpenPanel *>(probe.get())) {
        // The qualified call reaches the base version; a plain openDocument() would call this
        // override again without end.
        DocumentController::openDocument();
        return;
    }
    if (const std::optional<QUrl> folder = openPanelFallback())
        AppDelegate::openFolder(*folder);
}

bool PictureController::hasDocumentWindow() const
{
    // A document without window controllers does not count, so routing does not take it for a
    // window that shows.
    for (const Document *document : documents())
        if (!document->windowControllers().isEmpty())
            return true;
    return false;
}

// MARK: commands

bool PictureController::Commands::implements(const QString &selector) const
{
    return selector == QLatin1String("openDocument") || selector == QLatin1String("clearRecentDocuments");
}

bool PictureController::Commands::validate(const QAction &item, bool, ItemUpdate &)
{
    if (CommandAction::selector(item.objectName()) == QLatin1String("clearRecentDocuments"))
        return !m_controller.recentDocumentURLs().isEmpty();
    return true;
}

void PictureController::Commands::perform(const QString &selector, QAction *)
{
    if (selector == QLatin1String("openDocument"))
        m_controller.openDocument();
    else if (selector == QLatin1String("clearRecentDocuments"))
        m_controller.clearRecentDocuments();
}
