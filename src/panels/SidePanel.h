#pragma once

#include "editor/status/DrawerTab.h"
#include "panels/EditorActions.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CanvasModel;
class ColorBlock;
class EditorStatus;
class MetadataStore;
class QVBoxLayout;
class ToolSettings;

// One tab of the side panel's bar: its title on a faint accent capsule while current. Only
// the capsule takes clicks; it never takes the keyboard focus.
class DrawerTabButton : public QAbstractButton {
    Q_OBJECT

public:
    DrawerTabButton(DrawerTab tab, QWidget *parent = nullptr);

    DrawerTab tab() const { return m_tab; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF capsule() const;

    DrawerTab m_tab;
    bool m_current = false;
};

// The side drawer: the Layers, Frames and Info tabs, the chosen one's content and the colour
// block, in a column of the colour board's width with 10 points at either side. The chosen tab
// is the status's drawerTab; only its content exists, made when the tab becomes current.
class SidePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideMargin = 10;
    // The column's width (the colour board's).
    static int columnWidth();

    SidePanel(CanvasModel &model, EditorStatus &status, MetadataStore &metadata, ToolSettings &settings,
              EditorActions actions, QWidget *parent = nullptr);
    ~SidePanel() override;

    DrawerTab shownTab() const { return m_shown; }
    // The current tab's content (null for a tab whose view does not exist yet).
    QWidget *tabContent() const { return m_content; }
    DrawerTabButton *tabButton(DrawerTab tab) const;
    ColorBlock *colorBlock() const { return m_colors; }

private:
    void follow();
    void showTab(DrawerTab tab);

    QPointer<CanvasModel> m_model;
    EditorStatus &m_status;
    MetadataStore &m_metadata;
    ToolSettings &m_settings;
    const EditorActions m_actions;
    QVBoxLayout *m_layout = nullptr;
    QList<DrawerTabButton *> m_buttons;
    QWidget *m_contentSlot = nullptr;
    QPointer<QWidget> m_content;
    ColorBlock *m_colors = nullptr;
    DrawerTab m_shown = DrawerTab::layers;
};
