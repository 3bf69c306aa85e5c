/*
 * Shows the model's layers as a list of rows, top layer first, with the active layer's opacity and
 * the layer and combine commands below. Edits go to the model, whose change signals come back
 * through refresh, which brings rows, slider and buttons in line with it. Rows are kept by layer
 * id, because indices shift as layers move; an id is turned into an index only when something is
 * to be done. A rename, an opacity drag and a row drag each span several calls and keep their
 * state in the tab between them.
 */
#include "panels/LayersTab.h"

#include "controls/ValueSlider.h"
#include "model/Layer.h"
#include "panels/LayerRow.h"
#include "panels/RenameField.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/ChevronMenuButton.h"
#include "panels/smallviews/CoinButton.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int coinSize = 28;

// One function for the whole program, shared by all tabs. While it is empty, startDrag runs the
// drag through QDrag itself.
LayersTab::DragExec &dragExec()
{
    static LayersTab::DragExec exec;
    return exec;
}

// The opacity slider: the wheel is the panel's (it scrolls the list), never the slider's, so no
// change reaches the layer without the press and release that make its undo step.
class OpacitySlider : public ValueSlider {
public:
    explicit OpacitySlider(QWidget *parent) : ValueSlider(0, 1, parent) {}

protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    // Passes over the slider's own key handling, so arrow and page keys do not change the opacity;
    // QWidget leaves the key to the parent.
    void keyPressEvent(QKeyEvent *event) override { QWidget::keyPressEvent(event); }
};

// Rounds to the nearest whole percent: 0.375 gives 37.5 and reads "38%".
QString percent(double value)
{
    return QStringLiteral("%1%").arg(std::lround(value * 100));
}

} // namespace

// Hands back the function set before, so a caller can restore it afterwards.
LayersTab::DragExec LayersTab::setDragExec(DragExec exec)
{
    return std::exchange(dragExec(), std::move(exec));
}

LayersTab::LayersTab(CanvasModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_list = new QScrollArea(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_rowsHolder = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(2, 2, 2, 2);
    m_rowsLayout->setSpacing(6);
    // The stretch stays the last item and takes up the spare height, which keeps the rows packed
    // at the top; rows are inserted before it.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(m_rowsHolder);
    m_rowsHolder->setAutoFillBackground(false);  // setWidget turned it on: the panel shows through
    layout->addWidget(m_list, 1);

    // The opacity row.
    auto *opacity = new QHBoxLayout;
    opacity->setSpacing(6);
    opacity->addWidget(new QLabel(QStringLiteral("Opacity"), this));
    m_slider = new OpacitySlider(this);
    opacity->addWidget(m_slider, 1);
    m_percent = new QLabel(this);
    m_percent->setFont(monospacedDigitFont(12));
    m_percent->setFixedWidth(38);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacity->addWidget(m_percent);
    layout->addLayout(opacity);
    connect(m_slider, &ValueSlider::valueEdited, this, &LayersTab::opacityEdited);
    connect(m_slider, &ValueSlider::dragStarted, this, [this] { opacityEditingChanged(true); });
    connect(m_slider, &ValueSlider::dragEnded, this, [this] { opacityEditingChanged(false); });

    // The tool bar.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    // Makes one tool bar button. The model is tested at the click, not when the button is made, so
    // a click without a model does nothing.
    auto coin = [this, bar](const char *symbol, const char *help, auto action) {
        auto *button = new CoinButton(QString::fromUtf8(symbol), coinSize, QString::fromUtf8(help), this);
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            if (m_model)
                action(*m_model);
        });
        bar->addWidget(button);
        return button;
    };
    m_new = coin("plus", "New Layer (Ctrl+Shift+N)", [](CanvasModel &m) { m.newLayer(); });
    m_duplicate = coin("plus.square.on.square", "Duplicate Layer (Ctrl+J)", [](CanvasModel &m) { m.duplicateLayer(); });
    m_up = coin("arrow.up", "Move Layer Up (Ctrl+])", [](CanvasModel &m) { m.moveLayer(true); });
    m_down = coin("arrow.down", "Move Layer Down (Ctrl+[)", [](CanvasModel &m) { m.moveLayer(false); });
    m_delete = coin("trash", "Delete Layer", [](CanvasModel &m) { m.deleteLayer(); });
    bar->addStretch(1);

    m_combine = new ChevronMenuButton(QStringLiteral("Combine"), this);
    m_combine->setToolTip(QStringLiteral("Turn several layers into one. Tick layers to choose which."));
    m_combine->setFixedWidth(82);
    m_combineMenu = new QMenu(m_combine);
    m_combineSelectedItem = m_combineMenu->addAction(QStringLiteral("Combine Selected"), this, &LayersTab::combineSelected);
    // Joins the active layer with the one below it: with index 2 active, layers 1 and 2.
    m_combineDownItem = m_combineMenu->addAction(QStringLiteral("Combine Down"), this, [this] {
        if (m_model && m_model->canCombineDown())
            m_model->combineLayers({m_model->activeIndex() - 1, m_model->activeIndex()}, QStringLiteral("Combine Down"));
    });
    m_combineVisibleItem = m_combineMenu->addAction(QStringLiteral("Combine Visible"), this, [this] {
        if (m_model)
            m_model->combineVisible();
    });
    m_combineAllItem = m_combineMenu->addAction(QStringLiteral("Combine All"), this, [this] {
        if (m_model)
            m_model->combineAll();
    });
    m_combineEveryFrameItem = m_combineMenu->addAction(QStringLiteral("Combine in Every Frame"), this, [this] {
        if (m_model)
            m_model->combineEveryFrame();
    });
    // The enabled states are worked out again each time the menu opens, besides the refreshes that
    // the model's signals bring.
    connect(m_combineMenu, &QMenu::aboutToShow, this, &LayersTab::refreshCommands);
    m_combine->setMenu(m_combineMenu);
    bar->addWidget(m_combine);
    layout->addLayout(bar);

    // A shortcut to the menu's Combine Selected, shown by refreshCommands only while at least two
    // layers are ticked.
    m_combineSelected = new QPushButton(this);
    m_combineSelected->setFocusPolicy(Qt::NoFocus);
    m_combineSelected->hide();
    connect(m_combineSelected, &QPushButton::clicked, this, &LayersTab::combineSelected);
    layout->addWidget(m_combineSelected);

    connect(&model, &CanvasModel::layersRevisionChanged, this, &LayersTab::refresh);
    connect(&model, &CanvasModel::activeIndexChanged, this, &LayersTab::refresh);
    connect(&model, &CanvasModel::checkedLayersChanged, this, &LayersTab::refresh);
    refresh();
}

LayersTab::~LayersTab()
{
    // Leaving the tab keeps an open rename; the rows go first, while the tab is whole.
    const QList<QUuid> ids = m_rows.keys();
    for (const QUuid &id : ids)
        removeRow(id);
}

QList<LayerRow *> LayersTab::rows() const
{
    QList<LayerRow *> rows;
    for (const QUuid &id : m_order)
        rows.append(m_rows.value(id));
    return rows;
}

// Finds where the layer is now, by a linear search. It gives none without a model too, so callers
// may use m_model untested once they have an index.
std::optional<int> LayersTab::indexOf(const QUuid &id) const
{
    if (!m_model)
        return std::nullopt;
    for (int k = 0; k < int(m_model->layers.size()); ++k) {
        if (m_model->layers[k]->id == id)
            return k;
    }
    return std::nullopt;
}

// The model is tested here for refreshRows and refreshOpacity, which use it unchecked;
// refreshCommands tests it again because the menu calls it directly.
void LayersTab::refresh()
{
    if (!m_model)
        return;
    refreshRows();
    refreshOpacity();
    refreshCommands();
}

// Brings the rows in line with the layers in three steps: drop the rows whose layer is gone, make
// or update one row per layer, then put them in order. A row whose layer stays is reused, so an
// open rename field survives.
void LayersTab::refreshRows()
{
    const auto &layers = m_model->layers;
    QList<QUuid> order;
    order.reserve(int(layers.size()));
    // Index 0 is the bottom layer and the list runs from the top down: layers A, B, C are listed
    // as C, B, A.
    for (int i = int(layers.size()) - 1; i >= 0; --i)
        order.append(layers[i]->id);
    // keys() returns a copy, so removeRow can take entries out of the hash during the loop.
    for (const QUuid &id : m_rows.keys()) {
        if (!order.contains(id))
            removeRow(id);
    }
    const QSet<QUuid> &checked = m_model->checkedLayers();
    for (int i = int(layers.size()) - 1; i >= 0; --i) {
        const Layer &layer = *layers[i];
        LayerRow *row = m_rows.value(layer.id);
        if (!row) {
            row = new LayerRow(*this, layer.id, m_rowsHolder);
            m_rows.insert(layer.id, row);
        }
        row->show(layer, i, i == m_model->activeIndex(), checked.contains(layer.id));
    }
    // removeRow has already taken its id out of m_order, so a plain deletion leaves both lists
    // equal and the layout untouched. New layers and moves get past this test.
    if (order != m_order) {
        for (int at = 0; at < order.size(); ++at) {
            LayerRow *row = m_rows.value(order[at]);
            // Going from the top, the places before this one are already right, so only a row out
            // of place is moved.
            if (m_rowsLayout->indexOf(row) != at) {
                m_rowsLayout->removeWidget(row);
                m_rowsLayout->insertWidget(at, row);
            }
            // A widget made under a parent that is already on screen stays hidden until it is
            // shown.
            row->setVisible(true);
        }
        m_order = order;
    }
    refreshDragLooks();
}

void LayersTab::removeRow(const QUuid &id)
{
    // Taken out of the hash before the field is finished, so endRename finds no row for this id
    // and does not call back into the one being removed.
    LayerRow *row = m_rows.take(id);
    if (!row)
        return;
    m_order.removeAll(id);
    // Its rename ends with the text kept; no layer has the id any more, so that only clears
    // the editing state.
    if (RenameField *field = row->renameField())
        field->finish(true);
    m_rowsLayout->removeWidget(row);
    row->hide();
    // Deleted later, since an event handler of this very row may have led here, as when its own
    // menu deletes the layer.
    row->deleteLater();
}

void LayersTab::refreshOpacity()
{
    const int a = m_model->activeIndex();
    // Remembers which layer the slider stands for; opacityEdited writes to this one.
    m_drawnActive = a;
    // Without a valid active layer the slider shows 100%.
    const bool valid = a >= 0 && a < int(m_model->layers.size());
    const double opacity = valid ? m_model->layers[a]->opacity : 1.0;
    // Set from the model it moves silently, so a redraw never writes a rounded value back.
    if (!m_slider->isSliderDown())
        m_slider->setDoubleValue(opacity);
    // During a drag the label follows the slider, which is not being set from the model then.
    m_percent->setText(percent(m_slider->isSliderDown() ? m_slider->doubleValue() : opacity));
}

void LayersTab::refreshCommands()
{
    if (!m_model)
        return;
    const int count = int(m_model->layers.size());
    const int active = m_model->activeIndex();
    const int ticked = int(m_model->checkedLayerIndices().size());
    // The top layer has the highest index: of 3 layers, index 2 cannot go up and index 0 cannot go
    // down. With a single layer both buttons are off.
    m_up->setEnabled(active < count - 1);
    m_down->setEnabled(active > 0);
    m_delete->setEnabled(count >= 2);
    m_combineSelectedItem->setEnabled(ticked >= 2);
    m_combineDownItem->setEnabled(m_model->canCombineDown());
    m_combineVisibleItem->setEnabled(m_model->visibleLayerCount() >= 2);
    m_combineAllItem->setEnabled(count >= 2);
    // Offered only for a picture of two or more frames; within those it needs several layers to be
    // enabled.
    m_combineEveryFrameItem->setVisible(m_model->frames.size() >= 2);
    m_combineEveryFrameItem->setEnabled(m_model->hasSeveralLayers());
    if (ticked >= 2) {
        m_combineSelected->setText(QStringLiteral("Combine %1 Selected").arg(ticked));
        m_combineSelected->show();
    } else {
        m_combineSelected->hide();
    }
}

void LayersTab::refreshDragLooks()
{
    // The dragged row fades only while another row is the target, so a drag over its own row or
    // outside the list looks like no move.
    for (LayerRow *row : std::as_const(m_rows))
        row->setDragLook(m_dragging == row->id() && m_dropTarget.has_value(), m_dropTarget == row->id());
}

// ---- Operations ----------------------------------------------------------------------------

void LayersTab::rowClicked(const QUuid &id)
{
    if (const auto index = indexOf(id))
        m_model->selectLayer(*index);
}

void LayersTab::toggleChecked(const QUuid &id, bool checked)
{
    if (!m_model)
        return;
    // Works on a copy and hands the whole set back, so the model makes the change and can announce
    // it.
    QSet<QUuid> ids = m_model->checkedLayers();
    if (checked)
        ids.insert(id);
    else
        ids.remove(id);
    m_model->setCheckedLayers(ids);
}

void LayersTab::toggleVisible(const QUuid &id)
{
    if (const auto index = indexOf(id))
        m_model->setLayerVisible(!m_model->layers[*index]->visible, *index);
}

void LayersTab::beginRename(const QUuid &id)
{
    const auto index = indexOf(id);
    if (!index)
        return;
    // A rename still open elsewhere ends first, its text kept.
    if (m_editingID) {
        if (LayerRow *open = m_rows.value(*m_editingID); open && open->renameField())
            open->renameField()->finish(true);
        else
            m_editingID.reset();
    }
    // Read only after the other rename has ended: that one still saves the old m_editingName, and
    // if it was on this same layer, the name has just changed.
    m_editingName = m_model->layers[*index]->name;
    m_editingID = id;
    if (LayerRow *row = m_rows.value(id))
        row->setEditing(true, m_editingName);
}

// Ends the rename of one layer: saves the typed name if asked, forgets the editing id, then swaps
// the field for the label. A layer that is gone skips the save, a row that is gone skips the swap.
void LayersTab::endRename(bool keep, const QUuid &id)
{
    if (keep) {
        if (const auto index = indexOf(id))
            m_model->renameLayer(m_editingName, *index);
    }
    // Cleared only if it is still this layer's, so a late end does not close a rename begun on
    // another one.
    if (m_editingID == id)
        m_editingID.reset();
    if (LayerRow *row = m_rows.value(id))
        row->setEditing(false, {});
}

void LayersTab::opacityEdited(double value)
{
    if (!m_model)
        return;
    // A press on the groove jumps before Qt tells of the press: the step starts here then,
    // before the layer changes, and the release ends it.
    if (!m_opacityBefore)
        opacityEditingChanged(true);
    // The label changes here at once rather than waiting for the model to report back.
    m_percent->setText(percent(value));
    // The layer the slider was last drawn for, which keeps the edit on the layer whose value the
    // user saw.
    const int a = m_drawnActive;
    if (a >= 0 && a < int(m_model->layers.size()))
        m_model->setLayerOpacityLive(a, value);
}

// Brackets one opacity change into one undo step: the snapshot is taken at the start, the live
// values go straight to the layer, and the end registers the snapshot. An end without a start does
// nothing.
void LayersTab::opacityEditingChanged(bool began)
{
    if (!m_model)
        return;
    if (began) {
        // A press on the groove starts the step twice, first from opacityEdited and then from
        // dragStarted. The first snapshot must stay, because by the second the opacity has already
        // changed.
        if (!m_opacityBefore)
            m_opacityBefore = m_model->snapshot();
        return;
    }
    if (!m_opacityBefore)
        return;
    // Taken out and cleared before the model is called, so the step counts as over during any
    // refresh that follows and the next press takes a new snapshot.
    const CanvasSnapshot before = std::move(*m_opacityBefore);
    m_opacityBefore.reset();
    m_model->registerUndo(before, QStringLiteral("Layer Opacity"), false);
    m_model->refreshAfterEdit();
}

void LayersTab::combineSelected()
{
    if (m_model)
        m_model->combineLayers(m_model->checkedLayerIndices(), QStringLiteral("Combine Selected"));
}

// Both ids are looked up at the drop, so layers that moved during the drag are still found; if
// either is gone, nothing moves.
void LayersTab::dropMove(const QUuid &dragged, const QUuid &target)
{
    const auto from = indexOf(dragged);
    if (!from)
        return;
    if (const auto to = indexOf(target))
        m_model->reorderLayer(*from, *to);
}

// Builds the menu for the layer at this index, or gives null when the index is out of range or
// there is no model. The enabled states are fixed here, and the caller shows the menu and sees to
// its deletion.
QMenu *LayersTab::makeRowMenu(int index)
{
    if (!m_model || index < 0 || index >= int(m_model->layers.size()))
        return nullptr;
    const Layer &layer = *m_model->layers[index];
    const QUuid id = layer.id;
    const QPointer<LayersTab> self(this);
    // Each item finds its layer again by id when it runs.
    auto onLayer = [self, id](auto action) {
        return [self, id, action] {
            if (!self || !self->m_model)
                return;
            if (const auto at = self->indexOf(id))
                action(*self, *self->m_model, *at);
        };
    };
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Rename…"), this, onLayer([id](LayersTab &tab, CanvasModel &, int) { tab.beginRename(id); }));
    // The model's commands work on the active layer, so this item and the others like it select
    // their layer first.
    menu->addAction(QStringLiteral("Duplicate"), this, onLayer([](LayersTab &, CanvasModel &m, int i) {
        m.selectLayer(i);
        m.duplicateLayer();
    }));
    QAction *down = menu->addAction(QStringLiteral("Combine Down"), this, onLayer([](LayersTab &, CanvasModel &m, int i) {
        m.selectLayer(i);
        m.combineDown();
    }));
    // Needs a layer below, and both visible: the menu of index 0 has this item off.
    down->setEnabled(index > 0 && layer.visible && m_model->layers[index - 1]->visible);
    // Works on the ticked layers, whichever row the menu was opened on.
    QAction *selected = menu->addAction(QStringLiteral("Combine Selected"), this, &LayersTab::combineSelected);
    selected->setEnabled(m_model->checkedLayerIndices().size() >= 2);
    QAction *pixels = menu->addAction(QStringLiteral("Turn Objects into Pixels"), this,
                                      onLayer([](LayersTab &, CanvasModel &m, int i) {
                                          m.selectLayer(i);
                                          m.turnObjectsIntoPixels();
                                      }));
    pixels->setEnabled(!layer.objects.isEmpty());
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Delete"), this, onLayer([](LayersTab &, CanvasModel &m, int i) {
        m.selectLayer(i);
        m.deleteLayer();
    }));
    remove->setEnabled(m_model->layers.size() >= 2);
    return menu;
}

// ---- Layer drags ---------------------------------------------------------------------------

void LayersTab::startDrag(LayerRow &row)
{
    // Set before the drag runs, because the rows' enter, leave and drop handlers are called while
    // it does and read the dragged id from here.
    m_dragging = row.id();
    m_dropTarget.reset();
    refreshDragLooks();
    auto *drag = new QDrag(&row);
    auto *mime = new QMimeData;
    // The text only lets the drag pass the hasText test in the rows' dragEnterEvent.
    mime->setText(row.id().toString(QUuid::WithoutBraces));
    drag->setMimeData(mime);
    drag->setPixmap(row.grab());
    drag->setHotSpot(QPoint(row.width() / 2, row.height() / 2));
    const QPointer<LayersTab> self(this);
    // Either way the call lasts until the drag has ended, and a drop has been dealt with by then.
    if (dragExec())
        dragExec()(*drag);
    else
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    drag->deleteLater();
    if (!self)
        return;
    // Whatever became of the drag (dropped elsewhere, cancelled), it is over.
    m_dragging.reset();
    m_dropTarget.reset();
    refreshDragLooks();
}

void LayersTab::dragEntered(const QUuid &target)
{
    // The dragged row is not a target for itself, and a drag this tab did not start marks nothing.
    if (m_dragging && m_dragging != target) {
        m_dropTarget = target;
        refreshDragLooks();
    }
}

void LayersTab::dragLeft(const QUuid &target)
{
    // Only the present target is cleared, so a leave that arrives after another row was entered
    // does not wipe the new one.
    if (m_dropTarget == target) {
        m_dropTarget.reset();
        refreshDragLooks();
    }
}

bool LayersTab::dropOn(const QUuid &target)
{
    // The drag state is copied and cleared before the move, because reordering can bring a refresh
    // that redraws the rows' drag looks; by then none should appear dragged or targeted.
    const std::optional<QUuid> dragged = m_dragging;
    m_dragging.reset();
    m_dropTarget.reset();
    // The result tells the row whether to accept the drop: true for a drop on another row, false
    // on the dragged row itself.
    const bool moved = dragged && *dragged != target;
    if (moved)
        dropMove(*dragged, target);
    refreshDragLooks();
    return moved;
}
