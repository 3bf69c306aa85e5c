/*
 * Builds and takes down the state that panel tests share: a settings store, tool settings, editor
 * status, an undo manager, a canvas model and metadata. Later objects hold pointers to earlier
 * ones, so TearDown goes in the opposite order, with the window and its widgets first.
 * recordingActions turns the editor's callbacks into entries in the fixture's lists and counters.
 */
#include "PanelFixture.h"

#include "model/Selection.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

void PanelFixture::SetUp()
{
    store = std::make_unique<DefaultsStore>(QStringLiteral("com.lowmarsh.kolvane.test"),
                                            TestImages::freshFolder(QStringLiteral("panels")));
    settings = std::make_unique<ToolSettings>(store.get());
    settings->setAutoHide(false);  // docked panels unless a test hides them
    // Static state that would carry over from an earlier test, so it is reset before the status is
    // built and again in TearDown.
    EditorStatus::resetLastFullView();
    status = std::make_unique<EditorStatus>(store.get(), settings.get());
    status->setFocused(false);
    undo = std::make_unique<UndoManager>();
    undo->setLevelsOfUndo(60);
    model = CanvasModel::blank(120, 80, QColor(Qt::white));
    model->undoManager = undo.get();
    metadata = std::make_unique<MetadataStore>();
    metadata->undoManager = undo.get();
}

void PanelFixture::TearDown()
{
    window.reset();
    EditorStatus::resetLastFullView();
    metadata.reset();
    model.reset();
    undo.reset();
    status.reset();
    settings.reset();
    store.reset();
}

EditorActions PanelFixture::recordingActions()
{
    EditorActions actions;
    actions.adjust = [this](const std::optional<Adjustment> &adjustment, bool final) {
        adjusts.push_back({adjustment, final});
        // A final adjustment also ends the adjusting state; a live one is only recorded.
        if (final)
            status->setAdjusting(false);
    };
    actions.setZoom = [this](double zoom) { zooms.push_back(zoom); };
    actions.setFitsWindow = [this](bool on) { fits.push_back(on); };
    actions.fitAgain = [this] { ++fitAgains; };
    actions.setViewing = [this](bool on) { viewings.push_back(on); };
    actions.browse = [this](int step) { browses.push_back(step); };
    actions.resizeImage = [this] { ++resizeImages; };
    actions.resizeCanvas = [this] { ++resizeCanvases; };
    actions.exportImage = [this] { ++exports; };
    return actions;
}

// The layout hands the widget to the window, which deletes it, so it has to come from the heap. A
// second call destroys the first window along with its widget.
void PanelFixture::showInWindow(QWidget *widget, QSize size)
{
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(widget);
    window->resize(size);
    window->move(200, 150);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    QCoreApplication::processEvents();
}

void PanelFixture::select(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    model->selection = Selection::fromPath(path, false, model->width, model->height);
    // The selection was assigned directly, so the revision is raised by hand to mark the change.
    model->bumpLayersRevision();
}

std::optional<QString> PanelFixture::stored(const char *key) const
{
    return store->stringValue(QString::fromLatin1(key));
}

std::optional<bool> storedBool(const DefaultsStore &store, const char *key)
{
    const std::optional<PlistValue> value = store.value(QString::fromLatin1(key));
    // A missing key gives nullopt, which keeps it apart from a stored false.
    return value ? value->toBoolean() : std::nullopt;
}
