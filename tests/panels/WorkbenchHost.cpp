/*
 * Builds a workbench window for tests from real parts, each made after the ones it needs: store,
 * settings, status, model, canvas and then the workbench. What the workbench asks for comes back
 * through closures that note it in a list, and undo names are gathered in a second one. Teardown
 * runs the other way, with the workbench going before the members it was given.
 */
#include "WorkbenchHost.h"

#include "objects/ColorString.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

WorkbenchHost::WorkbenchHost(QSize window, std::unique_ptr<CanvasModel> model)
{
    // A static call, so what it resets outlives a single host. It runs here and in the destructor
    // to keep one test from affecting the next.
    EditorStatus::resetLastFullView();
    m_store = std::make_unique<DefaultsStore>(QStringLiteral("com.lowmarsh.kolvane.test"),
                                              TestImages::freshFolder(QStringLiteral("workbench")));
    m_settings = std::make_unique<ToolSettings>(m_store.get());
    m_status = std::make_unique<EditorStatus>(m_store.get(), m_settings.get());
    // A fresh store starts in Full View with Auto-Hide on; tests choose from docked panels.
    m_settings->setAutoHide(false);
    m_settings->setPanelOnRight(false);
    m_status->setFocused(false);
    m_status->setSideOpen(true);
    m_status->setToolbarOpen(true);
    m_model = model ? std::move(model) : CanvasModel::blank(800, 600, QColor(Qt::white));
    m_undo.setLevelsOfUndo(60);
    // The model keeps a bare pointer. m_undo is declared before m_model in the class, so it is
    // destroyed after it.
    m_model->undoManager = &m_undo;
    QObject::connect(&m_undo, &UndoManager::changeDone, &m_undo, [this] { steps << m_undo.undoActionName(); });
    auto *scroll = new CanvasScrollView;
    m_canvas = new CanvasView(*m_model, *m_status);
    scroll->setDocumentView(m_canvas);
    m_canvas->observeScrollFrame(scroll);

    EditorActions actions;
    actions.togglePlay = [this] {
        asked << QStringLiteral("togglePlay");
        if (m_status->playingFrame())
            m_status->setPlayingFrame(std::nullopt);
        else
            m_status->setPlayingFrame(m_model->activeFrame());
    };
    actions.adjust = [this](const std::optional<Adjustment> &, bool final) {
        asked << QStringLiteral("adjust");
        // Changes on the way leave the status adjusting; only the final one ends it.
        if (final)
            m_status->setAdjusting(false);
    };
    actions.openPicture = [this] { asked << QStringLiteral("openPicture"); };
    m_workbench = new Workbench(*m_settings, *m_model, *m_status, m_metadata, scroll, actions, this);
    resize(window);
    // A hidden widget gets its resize event only once it is shown, so tests that never show the
    // host rely on this line.
    m_workbench->setGeometry(rect());
}

WorkbenchHost::~WorkbenchHost()
{
    // The base class would delete its children only after the members are gone. Deleting the
    // workbench here, and letting deferred deletes run, keeps the model, status and settings alive
    // until it has finished with them.
    delete m_workbench;
    settle();
    EditorStatus::resetLastFullView();
}

void WorkbenchHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_workbench)
        m_workbench->setGeometry(rect());
}

void WorkbenchHost::showActive()
{
    move(40, 40);
    show();
    activateWindow();
    (void)QTest::qWaitForWindowActive(this);
    settle();
}

void WorkbenchHost::settle()
{
    // One round can post more work for the next, hence three. Deferred deletes are sent by name
    // because processEvents() alone may leave them waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QPoint WorkbenchHost::at(const QWidget *widget, QPoint local) const
{
    return widget->mapTo(this, local);
}

MarkObject boxObject(QRectF rect, QColor colour)
{
    MarkObject o;
    o.tool = Tool::rectangle;
    o.style = ShapeStyle::fill;
    o.a = rect.topLeft();
    // QRectF's corner is the true edge, unlike QRect's: {40, 40, 120, 80} runs from (40, 40) to
    // (160, 120).
    o.b = rect.bottomRight();
    o.left = o.right = hexString(colour);
    return o;
}
