#pragma once

#include "panels/EditorActions.h"
#include "panels/smallviews/CoinButton.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CanvasModel;

class EdgeReveal;
class EditorStatus;
class MetadataStore;
#include "panels/ModeTip.h"
class QWidget;
class SidePanel;
class SideReveals;
class ToolSettings;

// How undocked panels reach the window: the side peeks at the left and right edges of the
// host, the tool deck's peek at its top, and the tip that says so. It covers nothing: the
// reveals put their strips and peeks in the host at their own rects, and the tip lets the
// pointer through. Made anew when it appears and when Full View turns on or off; the tip then
// shows for 7 seconds.
class HiddenEdges : public QObject {
    Q_OBJECT

public:
    static constexpr int tipSeconds = 7;

    HiddenEdges(QWidget &host, ToolSettings &settings, CanvasModel &model, EditorStatus &status,
                MetadataStore &metadata, EditorActions actions);
    ~HiddenEdges() override;

    // Hides everything now and deletes itself later (it may be inside one of its own buttons).
    void retire();

    bool showsTip() const { return m_showsTip; }
    double deckHeight() const { return m_deckHeight; }
    SideReveals *sideReveals() const { return m_sides; }
    EdgeReveal *deckReveal() const { return m_deck; }
    ModeTip *tip() const { return m_tip; }
    // The corner button of the open deck peek (Leave Full View or the pin), if any.
    CoinButton *cornerButton() const { return m_corner; }

    // The tip's text for the current state.
    QString tipText() const;
    // The top padding of the side peek's panel for the current state.
    int sidePeekTop() const;

private:
    void sync();
    void syncTip(bool animated);
    void hideTip();
    QWidget *makeSidePeek();
    QWidget *makeDeckPeek();
    void setDeckHeight(double height);

    QPointer<QWidget> m_host;
    ToolSettings &m_settings;
    CanvasModel &m_model;
    EditorStatus &m_status;
    MetadataStore &m_metadata;
    const EditorActions m_actions;
    bool m_showsTip = true;
    double m_deckHeight = 0;
    SideReveals *m_sides = nullptr;
    EdgeReveal *m_deck = nullptr;
    QPointer<ModeTip> m_tip;
    QPointer<CoinButton> m_corner;
    QList<QPointer<QWidget>> m_sidePeeks;
    bool m_retired = false;
};
