#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class CoinButton;
class ElidedLabel;
class Layer;
class LayersTab;
class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
#include "panels/RenameField.h"
class Thumbnail;

// One layer of the Layers tab: the combine tick, the thumbnail with the name and its note (or
// the rename field), and the eye, on a selectable card. It stands for one layer id and is
// updated in place; a click selects, a double click renames, a drag reorders, and it takes
// the drops of its own tab's layer drags.
class LayerRow : public QWidget {
    Q_OBJECT

public:
    LayerRow(LayersTab &tab, const QUuid &id, QWidget *parent = nullptr);
    ~LayerRow() override;

    QUuid id() const { return m_id; }
    int index() const { return m_index; }

    // Shows `layer` at `index`; sets only what differs.
    void show(const Layer &layer, int index, bool active, bool checked);
    // The dragged (faded) and drop-target (outlined) looks.
    void setDragLook(bool dragged, bool target);
    // The rename field while the tab edits this row's name.
    void setEditing(bool editing, const QString &name);

    QCheckBox *tick() const { return m_tick; }
    CoinButton *eye() const { return m_eye; }
    ElidedLabel *nameLabel() const { return m_name; }
    QLabel *noteLabel() const { return m_note; }
    RenameField *renameField() const { return m_field; }
    Thumbnail *thumbnail() const { return m_thumbnail; }
    bool isActive() const { return m_active; }
    bool isDropTarget() const { return m_target; }
    // 1, 0.55 hidden, halved while dragged.
    double shownOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyOpacity();

    LayersTab &m_tab;
    QUuid m_id;
    int m_index = -1;
    bool m_active = false;
    bool m_visible = true;
    bool m_dragged = false;
    bool m_target = false;
    QCheckBox *m_tick = nullptr;
    Thumbnail *m_thumbnail = nullptr;
    QWidget *m_texts = nullptr;
    ElidedLabel *m_name = nullptr;
    QLabel *m_note = nullptr;
    QPointer<RenameField> m_field;
    CoinButton *m_eye = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    std::optional<QPoint> m_press;
    bool m_dragStarted = false;
};
