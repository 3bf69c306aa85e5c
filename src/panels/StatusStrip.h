#pragma once

#include "panels/EditorActions.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

class CanvasModel;
class CoinButton;
class EditorStatus;
class PinButton;
class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class SymbolLabel;
class ToolSettings;

// The one-line bar atop the canvas column: the canvas size (a menu of the two resize sheets),
// the animation frame, the selection size, the pointer, the place in the folder while browsing,
// the zoom (a menu of levels and fit settings), and the round buttons that fit, switch viewer
// and edit mode, export, show the tool bar, pin the panels, enter Full View and show the side
// panel. It keeps nothing of its own: every piece is set from the settings, the model and the
// status when they announce a change, and only where its value changed.
class StatusStrip : public QWidget {
    Q_OBJECT

public:
    StatusStrip(ToolSettings &settings, CanvasModel &model, EditorStatus &status, EditorActions actions,
                QWidget *parent = nullptr);

    // The zoom levels of the zoom menu.
    static const QList<double> &zoomLevels();
    // The texts of the pieces; none where the piece is left out.
    static QString zoomTitle(double zoom);                                // "33%", "—" when not finite
    static std::optional<QString> selectionText(QSizeF size);             // "11 × 3"
    static std::optional<QString> pointerText(QPointF point);             // "10, 0"
    static QString stillOpeningText();                                    // "Still opening…"

    // The pieces, left to right as laid out now (hidden ones left out).
    QList<QWidget *> shownPieces() const;

    CoinButton *sideToggle() const { return m_side; }
    QWidget *placeGroup() const { return m_placeGroup; }
    CoinButton *previousButton() const { return m_previous; }
    CoinButton *nextButton() const { return m_next; }
    QLabel *placeLabel() const { return m_placeText; }
    QToolButton *sizeMenuButton() const { return m_sizeButton; }
    QLabel *frameLabel() const { return m_frameText; }
    QLabel *openingLabel() const { return m_opening; }
    SymbolLabel *selectionLabel() const { return m_selection; }
    SymbolLabel *pointerLabel() const { return m_pointer; }
    QToolButton *zoomMenuButton() const { return m_zoomButton; }
    QMenu *zoomMenu() const { return m_zoomMenu; }
    QAction *zoomToFitAction() const { return m_zoomToFit; }
    QAction *shrinkToFitAction() const { return m_shrinkToFit; }
    QAction *fitNowAction() const { return m_fitNow; }
    CoinButton *fitButton() const { return m_fit; }
    CoinButton *viewerButton() const { return m_viewer; }
    CoinButton *exportButton() const { return m_export; }
    CoinButton *toolbarToggle() const { return m_toolbar; }
    PinButton *pinButton() const { return m_pin; }
    CoinButton *fullViewButton() const { return m_fullView; }
    // The side toggle's context menu while it is open.
    QMenu *sideMenu() const { return m_sideMenu; }
    // Opens the side toggle's context menu at `globalPoint` (its right-click).
    void openSideMenu(QPoint globalPoint);

    static constexpr int stripHeight = 32;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void placeSideToggle();
    void recolour();

    ToolSettings &m_settings;
    CanvasModel &m_model;
    EditorStatus &m_status;
    const EditorActions m_actions;

    QHBoxLayout *m_row;
    CoinButton *m_side;
    QWidget *m_placeGroup;
    CoinButton *m_previous;
    QLabel *m_placeText;
    CoinButton *m_next;
    QToolButton *m_sizeButton;
    QLabel *m_opening;
    QLabel *m_frameText;
    SymbolLabel *m_selection;
    SymbolLabel *m_pointer;
    QToolButton *m_zoomButton;
    QMenu *m_zoomMenu;
    QAction *m_fitNow;
    QAction *m_zoomToFit;
    QAction *m_shrinkToFit;
    CoinButton *m_fit;
    CoinButton *m_viewer;
    CoinButton *m_export;
    CoinButton *m_toolbar;
    PinButton *m_pin;
    CoinButton *m_fullView;
    QPointer<QMenu> m_sideMenu;
    bool m_sideOnRight = false;
    bool m_recolouring = false;
};
