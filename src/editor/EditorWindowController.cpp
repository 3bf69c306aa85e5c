#include "editor/EditorWindowController.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "platform/beep/SystemBeep.h"
#include "documents/DocumentController.h"
#include "editor/OnFirstShow.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/LastOpened.h"
#include "panels/Workbench.h"
#include "platform/StartupMarks.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowGeometry.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/FolderBrowser.h"

#include <QCursor>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

EditorWindowController::ExportHook &exportHook()
{
    // Until the export sheet asks for the options, Export goes straight to the save panel.
    static EditorWindowController::ExportHook hook = [](EditorWindowController &controller,
                                                        const ExportOptions &options) {
        controller.exportWithSavePanel(options);
    };
    return hook;
}

TabbingMode tabbingModeForSettings()
{
    return ToolSettings::shared()->openIn() == OpenIn::newWindow ? TabbingMode::disallowed : TabbingMode::preferred;
}

} // namespace

// ---- Creation ------------------------------------------------------------------------------

ImageDocument::WindowControllerMaker EditorWindowController::install()
{
    return ImageDocument::setWindowControllerMaker(
        [](ImageDocument *document) -> EditorWindowControllerBase * { return new EditorWindowController(document); });
}

QSize EditorWindowController::contentSize(const QSizeF &canvas, const QSize &visible)
{
    const double width = std::min(std::max(canvas.width() + 410, 1080.0), 0.9 * visible.width());
    const double height = std::min(std::max(canvas.height() + 244, 720.0), 0.9 * visible.height());
    // Whole points, never beyond the share of the screen.
    return QSize(int(std::floor(width)), int(std::floor(height)));
}

EditorWindowController::EditorWindowController(ImageDocument *document)
    : EditorWindowControllerBase(new QWidget),
      m_status(std::make_unique<EditorStatus>()),
      m_browser(std::make_unique<FolderBrowser>()),
      m_imageDocument(document),
      m_documentResponder(document),
      m_windowResponder(window())
{
    QWidget *page = window();
    // Sheets, the busy test and the canvas's "my window" belong to the tab page, not the frame.
    page->setProperty(CanvasView::editorWindowProperty, true);

    // The window's size follows the picture, within 90 % of the main screen's visible area.
    const QRect visible = WindowGeometry::visibleFrame(WindowGeometry::mainScreen());
    const CanvasModel *model = document ? document->canvas() : nullptr;
    const QSizeF canvas = model ? QSizeF(model->width, model->height) : QSizeF();
    page->resize(contentSize(canvas, visible.size()));

    // The tab layer brings the window's messages; it centres the first frame and cascades the
    // later ones.
    const QPointer<EditorWindowController> self(this);
    TabbedWindowEvents events;
    events.closeRequest = [self](std::function<void(bool)> done) {
        if (self)
            self->performClose(std::move(done));
        else
            done(true);
    };
    events.didBecomeKey = [self] {
        if (self)
            self->windowDidBecomeKey();
    };
    events.didEnterFullScreen = [self] {
        if (self)
            self->windowDidEnterFullScreen();
    };
    events.didExitFullScreen = [self] {
        if (self)
            self->windowDidExitFullScreen();
    };
    events.dragOverFrame = [self](QEvent *event) {
        if (!self || !self->dragEvent(event))
            event->ignore();
    };
    WindowTabs::shared().add(page, events);
    WindowTabs::shared().setTabbingMode(page, tabbingModeForSettings());
    // Less on a screen too small for it: the window stays inside the visible frame.
    WindowTabs::shared().setMinimumContentSize(page, minimumContentSize);
    // While the window is key its commands go to this controller, then its document, then the
    // window itself.
    CommandRouter::shared().setWindowResponders(page, {&m_commandResponder, &m_documentResponder, &m_windowResponder});

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    setUpContent();
    wireUp();
}

EditorWindowController::~EditorWindowController()
{
    CommandRouter::shared().setWindowResponders(window(), {});
    // The canvas view and the tree go before the status they read; the model is the document's.
    delete m_workbench.data();
}

WindowFrame *EditorWindowController::frame() const
{
    return WindowTabs::shared().frameOf(window());
}

bool EditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The window is a tab: it becomes key when the tab layer says so, not whenever its frame is
    // activated with another tab current.
    if (watched == window() && event->type() == QEvent::WindowActivate)
        return false;
    if (watched == window() && dragEvent(event))
        return true;
    return EditorWindowControllerBase::eventFilter(watched, event);
}

// ---- Content -------------------------------------------------------------------------------

void EditorWindowController::retireContent()
{
    if (m_canvasView)
        m_canvasView->retire();
    if (Workbench *old = m_workbench) {
        old->hide();
        window()->layout()->removeWidget(old);
        old->deleteLater();
    }
    m_workbench = nullptr;
    m_canvasView = nullptr;
    m_scrollView = nullptr;
}

void EditorWindowController::setUpContent()
{
    ImageDocument *document = m_imageDocument;
    if (!document || !document->canvas())
        return;
    CanvasModel &model = *document->canvas();
    retireContent();

    auto *view = new CanvasView(model, *m_status);
    auto *scroll = new CanvasScrollView;
    scroll->setDocumentView(view);
    view->observeScrollFrame(scroll);
    m_canvasView = view;
    m_scrollView = scroll;

    const QPointer<EditorWindowController> self(this);
    // A rebuilt canvas leaves the welcome card like the first one.
    view->onLeaveWelcome = [self] {
        if (self)
            self->setViewerMode(false);
    };
    model.onEdit = [self] {
        if (self)
            self->leaveViewerAfterEdit();
    };
    view->onBrowse = [self](int step) {
        if (self)
            self->browse(step);
    };
    view->onGoBack = [self] {
        if (!self || !self->canGoBack())
            return false;
        self->goBack();
        return true;
    };
    view->onContextMenu = [self](const QMouseEvent &event, QPointF canvasPoint) {
        if (self)
            self->popUpContextMenu(event, canvasPoint);
    };
    view->onVideoKey = [self](int key) { return self && self->handleVideoKey(key); };
    document->metadata()->beep = [self] {
        if (self)
            systemBeep();
    };

    if (model.frames.size() > 1)
        m_status->setDrawerTab(DrawerTab::frames);

    auto *workbench =
        new Workbench(*ToolSettings::shared(), model, *m_status, *document->metadata(), scroll, makeActions());
    window()->layout()->addWidget(workbench);
    m_workbench = workbench;
    view->setFocus();
}

EditorActions EditorWindowController::makeActions()
{
    const QPointer<EditorWindowController> self(this);
    EditorActions actions;
    actions.setZoom = [self](double zoom) {
        if (self)
            self->zoomTo(zoom);
    };
    actions.setFitsWindow = [self](bool fits) {
        if (!self)
            return;
        self->m_status->setFitsWindow(fits);
        if (self->m_canvasView) {
            self->m_canvasView->setFitsBothWays(fits);
            if (fits)
                self->m_canvasView->fitToWindow(false);
        }
    };
    actions.fitAgain = [self] {
        if (self)
            self->fit(false);
    };
    actions.openPicture = [self] {
        if (!self)
            return;
        if (DocumentController *controller = DocumentController::shared())
            controller->openDocument();
    };
    actions.setViewing = [self](bool viewing) {
        if (self)
            self->setViewerMode(viewing);
    };
    actions.resizeImage = [self] {
        if (self)
            self->runResizeImageDialog();
    };
    actions.resizeCanvas = [self] {
        if (self)
            self->runResizeCanvasDialog();
    };
    actions.togglePlay = [self] {
        if (self && self->m_canvasView)
            self->m_canvasView->togglePlay();
    };
    actions.exportImage = [self] {
        if (self)
            self->presentExportSheet();
    };
    actions.adjust = [self](const std::optional<Adjustment> &adjustment, bool final) {
        if (self)
            self->endAdjusting(adjustment, final);
    };
    actions.browse = [self](int step) {
        if (self)
            self->browse(step);
    };
    actions.videoMenu = [self]() -> QMenu * { return self ? self->showContextMenu(QPointF(0, 0)) : nullptr; };
    actions.editFrame = [self] {
        if (self)
            self->editShownFrame();
    };
    actions.browseFolder = [self] {
        if (self)
            EditorShell::call(&EditorShell::chooseFolderToBrowse);
    };
    return actions;
}

void EditorWindowController::fit(bool bothWays)
{
    m_status->setFitsWindow(true);
    if (!m_canvasView)
        return;
    m_canvasView->setFitsBothWays(bothWays);
    m_canvasView->fitToWindow(false);
}

void EditorWindowController::zoomTo(double zoom)
{
    m_status->setFitsWindow(false);
    if (m_canvasView)
        m_canvasView->setZoom(zoom);
}

void EditorWindowController::refitAfterRebuild()
{
    fit(false);
}

// ---- Wiring --------------------------------------------------------------------------------

void EditorWindowController::wireUp()
{
    wireBrowser();
    // Drops anywhere on the window (the frame hands on those on its tab bar).
    window()->setAcceptDrops(true);

    // The canvas's onLeaveWelcome is set with each canvas (setUpContent).

    // Every assignment of the tool, also of the same tool, reaches toolDidChange a turn later
    // with the tool it was given.
    ToolSettings *settings = ToolSettings::shared();
    m_toolWatch = connect(settings, &ToolSettings::toolChanged, this, [this, settings] {
        const Tool tool = settings->tool();
        QMetaObject::invokeMethod(
            this,
            [this, tool] {
                if (!m_isClosed)
                    toolDidChange(tool);
            },
            Qt::QueuedConnection);
    });

    setUpVideo();

    ImageDocument *document = m_imageDocument;
    if (document && document->isFirstBlank && !document->sourceURL()) {
        // The first blank window of the program shows the welcome card.
        m_status->setIsWelcome(true);
        m_status->setViewing(true);
        return;
    }
    if (document && document->sourceURL() && (settings->startInViewer() || document->video))
        setViewerMode(true);
}

// ---- The window ----------------------------------------------------------------------------

void EditorWindowController::showWindow()
{
    if (EditorWindowControllerBase::isClosed())
        return;
    // Fitted once the layout has sized the scroll view, before the first paint, which would
    // show the picture at 100 % otherwise.
    if (!m_didInitialFit && !window()->isVisible()) {
        const QPointer<EditorWindowController> self(this);
        OnFirstShow::install(window(), [self] {
            if (self && !self->m_isClosed)
                self->fit(false);
        });
    }
    WindowTabs::shared().show(window());
    KOLVANE_STARTUP_MARK_ONCE("first window shown");
    if (m_didInitialFit)
        return;
    m_didInitialFit = true;
    if (m_imageDocument && m_imageDocument->incomplete)
        m_status->setNote(ImageDocument::incompleteNote());
    // Where the window was shown without a layout yet, the scroll view has no size of its own
    // until a turn later: fit again then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            fit(false);
            if (m_canvasView)
                m_canvasView->setFocus();
        },
        Qt::QueuedConnection);
}

void EditorWindowController::windowWillClose()
{
    if (m_isClosed)
        return;
    m_isClosed = true;
    if (m_toolWatch)
        disconnect(*std::exchange(m_toolWatch, std::nullopt));
    m_browser->stop();
    stopVideo();
}

void EditorWindowController::windowDidBecomeKey()
{
    WindowTabs::shared().setTabbingMode(window(), tabbingModeForSettings());
    if (m_canvasView)
        m_canvasView->updateCursor();
    if (ImageDocument *document = m_imageDocument)
        if (const std::optional<QUrl> source = document->sourceURL())
            rememberLastOpened(*source);
}

// Our menu and tab bars stand above the content, never over it, in full screen too.
void EditorWindowController::windowDidEnterFullScreen()
{
    m_status->setMenuBarInset(0);
}

void EditorWindowController::windowDidExitFullScreen()
{
    m_status->setMenuBarInset(0);
}

void EditorWindowController::setSubtitle(const QString &subtitle)
{
    WindowTabs::shared().setSubtitle(window(), subtitle);
}

// ---- What the document asks ----------------------------------------------------------------

void EditorWindowController::stopPlaying()
{
    if (m_canvasView)
        m_canvasView->stopPlaying();
}

void EditorWindowController::setAdjusting(bool adjusting)
{
    m_status->setAdjusting(adjusting);
}

bool EditorWindowController::isViewing() const
{
    return m_status->viewing();
}

void EditorWindowController::setNote(const QString &note)
{
    m_status->setNote(note);
}

// ---- Export and adjusting --------------------------------------------------------------------

EditorWindowController::ExportHook EditorWindowController::setExportHook(ExportHook hook)
{
    return std::exchange(exportHook(), std::move(hook));
}

void EditorWindowController::presentExportSheet()
{
    ImageDocument *document = m_imageDocument;
    if (!document || (m_canvasView && m_canvasView->hasAttachedSheet()))
        return;
    CanvasModel &model = *document->canvas();
    if (m_canvasView)
        m_canvasView->stopPlaying();
    document->metadata()->commitPendingEdit();
    model.dropSelection();

    QString type = PictureType::png();
    if (!document->fileURL().isEmpty() && flatWritableTypes().contains(document->fileType()))
        type = document->fileType();
    else if (model.frames.size() > 1)
        type = PictureType::gif();

    ExportOptions options;
    options.type = type;
    options.quality = 0.92;
    options.width.reset();
    options.height.reset();
    options.smooth = true;
    options.allFrames = true;
    options.transparent = true;
    options.background = QColor::fromRgbF(1, 1, 1, 1);
    options.metadata = ToolSettings::shared()->stripOnSave() ? MetadataPolicy::strip : MetadataPolicy::keep;
    if (const ExportHook hook = exportHook())
        hook(*this, options);
}

void EditorWindowController::endAdjusting(const std::optional<Adjustment> &adjustment, bool final)
{
    ImageDocument *document = m_imageDocument;
    if (!m_status->adjusting() || !document)
        return;
    CanvasModel &model = *document->canvas();
    if (!final) {
        model.previewAdjustment(adjustment);
        return;
    }
    model.previewAdjustment(std::nullopt);
    m_status->setAdjusting(false);
    for (const QMetaObject::Connection &watch : std::exchange(m_adjustingWatch, {}))
        disconnect(watch);
    if (adjustment)
        model.applyAdjustment(*adjustment);
    if (m_canvasView)
        m_canvasView->setFocus();
}
