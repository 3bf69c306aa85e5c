#pragma once

#include "model/CanvasModel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class CoinButton;
class LayerRow;
class QDrag;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ValueSlider;

// The Layers tab: the active frame's layers top first, the active layer's opacity, the layer
// commands and the Combine menu, and the button that combines the ticked layers. It owns no
// picture data: it reads the model on every announcement and changes it only through the
// model's commands. Its own state is what a rename, an opacity drag and a layer drag need.
class LayersTab : public QWidget {
    Q_OBJECT

public:
    explicit LayersTab(CanvasModel &model, QWidget *parent = nullptr);
    ~LayersTab() override;

    // The one call that runs a layer drag (tests replace it; offscreen, Qt's returns at once).
    using DragExec = std::function<Qt::DropAction(QDrag &drag)>;
    static DragExec setDragExec(DragExec exec);

    // ---- State ---------------------------------------------------------------------------
    std::optional<QUuid> editingID() const { return m_editingID; }
    QString editingName() const { return m_editingName; }
    std::optional<QUuid> dragging() const { return m_dragging; }
    std::optional<QUuid> dropTarget() const { return m_dropTarget; }
    bool isAdjustingOpacity() const { return m_opacityBefore.has_value(); }

    // ---- Operations ----------------------------------------------------------------------
    void beginRename(const QUuid &id);
    void endRename(bool keep, const QUuid &id);
    void opacityEditingChanged(bool began);
    void dropMove(const QUuid &dragged, const QUuid &target);
    void combineSelected();
    void setEditingName(const QString &name) { m_editingName = name; }

    // ---- Views ---------------------------------------------------------------------------
    // Rows top first.
    QList<LayerRow *> rows() const;
    LayerRow *row(const QUuid &id) const { return m_rows.value(id); }
    ValueSlider *opacitySlider() const { return m_slider; }
    QLabel *opacityLabel() const { return m_percent; }
    CoinButton *newButton() const { return m_new; }
    CoinButton *duplicateButton() const { return m_duplicate; }
    CoinButton *upButton() const { return m_up; }
    CoinButton *downButton() const { return m_down; }
    CoinButton *deleteButton() const { return m_delete; }
    QToolButton *combineButton() const { return m_combine; }
    QMenu *combineMenu() const { return m_combineMenu; }
    QPushButton *combineSelectedButton() const { return m_combineSelected; }
    QScrollArea *list() const { return m_list; }
    // The context menu of the row at layer index `index` (the caller deletes it).
    QMenu *makeRowMenu(int index);

    // ---- For the rows --------------------------------------------------------------------
    CanvasModel *model() const { return m_model; }
    void rowClicked(const QUuid &id);
    void toggleChecked(const QUuid &id, bool checked);
    void toggleVisible(const QUuid &id);
    void startDrag(LayerRow &row);
    bool acceptsDrop() const { return m_dragging.has_value(); }
    void dragEntered(const QUuid &target);
    void dragLeft(const QUuid &target);
    bool dropOn(const QUuid &target);

private:
    void refresh();
    void refreshRows();
    void refreshOpacity();
    void refreshCommands();
    void refreshDragLooks();
    void removeRow(const QUuid &id);
    std::optional<int> indexOf(const QUuid &id) const;
    void opacityEdited(double value);

    QPointer<CanvasModel> m_model;
    std::optional<QUuid> m_editingID;
    QString m_editingName;
    std::optional<CanvasSnapshot> m_opacityBefore;
    std::optional<QUuid> m_dragging;
    std::optional<QUuid> m_dropTarget;
    int m_drawnActive = -1;

    QScrollArea *m_list = nullptr;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QHash<QUuid, LayerRow *> m_rows;
    QList<QUuid> m_order;
    ValueSlider *m_slider = nullptr;
    QLabel *m_percent = nullptr;
    CoinButton *m_new = nullptr;
    CoinButton *m_duplicate = nullptr;
    CoinButton *m_up = nullptr;
    CoinButton *m_down = nullptr;
    CoinButton *m_delete = nullptr;
    QToolButton *m_combine = nullptr;
    QMenu *m_combineMenu = nullptr;
    QAction *m_combineSelectedItem = nullptr;
    QAction *m_combineDownItem = nullptr;
    QAction *m_combineVisibleItem = nullptr;
    QAction *m_combineAllItem = nullptr;
    QAction *m_combineEveryFrameItem = nullptr;
    QPushButton *m_combineSelected = nullptr;
};
