#pragma once

#include "canvas/CanvasScrollView.h"
#include "panels/EditorActions.h"
#include "panels/AdjustCardHolder.h"
#include "panels/HiddenEdges.h"
#include "panels/SidePanel.h"
#include "panels/WelcomeCard.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

class AdjustCardHolder;
class CanvasHost;
class CanvasModel;
class EditorStatus;
class MetadataStore;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class ToolSettings;
class ViewerPill;

// The root of an editor window's content, on the window colour: the docked tool deck, then a
// row of the docked side panel (left or right) and the canvas column (the status strip over
// the canvas), and over that row the hidden edges through which undocked panels peek in. Over
// the canvas lie the welcome card, the video stage, the viewer pill and the adjust card.
// Everything is recomputed from the settings and the window's status on each announcement;
// only what changed is made, moved or deleted. The scroll view is the window's: it is placed
// once and stays while the tree rearranges around it.
class Workbench : public QWidget {
    Q_OBJECT

public:
    // Takes the scroll view (which holds the canvas view) into the tree.
    Workbench(ToolSettings &settings, CanvasModel &model, EditorStatus &status, MetadataStore &metadata,
              CanvasScrollView *scrollView, EditorActions actions, QWidget *parent = nullptr);
    ~Workbench() override;

    ToolSettings &settings() const { return m_settings; }
    CanvasModel &model() const { return m_model; }
    EditorStatus &status() const { return m_status; }
    MetadataStore &metadata() const { return m_metadata; }
    CanvasScrollView *scrollView() const { return m_scrollView; }
    const EditorActions &actions() const { return m_actions; }

    CanvasHost *canvasHost() const { return m_canvas; }
    // The row under the deck that holds the side slots and the canvas column; the hidden edges
    // put their strips and peeks in it.
    QWidget *mainRow() const { return m_mainRow; }
    // The docked pieces while they show (null otherwise).
    QWidget *dockedDeck() const;
    QWidget *deckSlot() const { return m_deckSlot; }
    SidePanel *dockedSidePanel() const { return m_sidePanel; }
    QWidget *statusStrip() const { return m_strip; }
    HiddenEdges *hiddenEdges() const { return m_edges; }
    // The welcome card while it shows, the video stage, the pill and the adjust card.
    WelcomeCard *welcomeCard() const { return m_welcome; }
    QWidget *videoStage() const { return m_videoStage; }
    ViewerPill *viewerPill() const { return m_pill; }
    QWidget *adjustCard() const;

    // The canvas column's padding (leading, trailing, bottom; top is 0) for the current state.
    QMargins canvasPadding() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sync();
    void syncDeck();
    void syncSidePanel();
    void syncColumn();
    void syncEdges();
    void syncOverlays();
    void placeOverlays();

    ToolSettings &m_settings;
    CanvasModel &m_model;
    EditorStatus &m_status;
    MetadataStore &m_metadata;
    QPointer<CanvasScrollView> m_scrollView;
    const EditorActions m_actions;

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_deckSlot = nullptr;
    QPointer<QWidget> m_deck;
    QWidget *m_mainRow = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QPointer<QWidget> m_strip;
    CanvasHost *m_canvas = nullptr;
    QPointer<QWidget> m_sideDock;
    QPointer<SidePanel> m_sidePanel;
    bool m_sideOnRight = false;
    QPointer<HiddenEdges> m_edges;
    bool m_edgesFocused = false;
    QPointer<WelcomeCard> m_welcome;
    QPointer<QWidget> m_videoStage;
    const void *m_stagePlayback = nullptr;
    ViewerPill *m_pill = nullptr;
    QPointer<AdjustCardHolder> m_cardHolder;
};
