#pragma once

#include "editor/status/Animation.h"
#include "editor/status/DrawerTab.h"
#include "model/Adjustment.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DefaultsStore;
class ToolSettings;
class VideoPlayback;

// The user-interface state of one editor window (or of the editing extension): pointer
// position, zoom, playback, panels, Full View, viewer mode and the passing note. The canvas,
// the window controller and the panels read and write it; the panels redraw on changed().
//
// Every setter announces every assignment, equal values included: the field's own signal,
// then changed(). The three peek flags are plain fields; whoever changes one calls announce().
// Only sideOpen and toolbarOpen are stored (LMSideOpen, LMToolbarOpen); the Full View state
// is remembered for the rest of the process. Main thread only.
class EditorStatus : public QObject {
    Q_OBJECT

public:
    // The shown picture's 1-based place among the pictures of its folder or album.
    struct Place {
        int index = 0;
        int count = 0;
        bool operator==(const Place &) const = default;
    };

    // On the defaults of the running executable (the settings' own store, so the extension
    // reads its own domain) and the shared settings.
    explicit EditorStatus(QObject *parent = nullptr);
    // On a given store and settings (tests); both must outlive the status.
    EditorStatus(DefaultsStore *store, ToolSettings *settings, QObject *parent = nullptr);

    // The key's stored Boolean; true when the key is absent or holds anything else.
    bool defaultsBool(const QString &key) const;

    // The Full View state the last status of this process was left in; none before any.
    static std::optional<bool> lastFullView();
    static void resetLastFullView();  // for tests

    // 1. The pointer in canvas pixels (column from the left, row from the top); none off the canvas.
    std::optional<QPointF> cursor() const { return m_cursor; }
    void setCursor(std::optional<QPointF> value);
    // 2. The size shown for the current selection-like thing; none without one.
    std::optional<QSizeF> selectionSize() const { return m_selectionSize; }
    void setSelectionSize(std::optional<QSizeF> value);
    // 3. The canvas zoom (1 = one canvas pixel per point).
    double zoom() const { return m_zoom; }
    void setZoom(double value);
    // 4. The frame shown by playback; none while not playing.
    std::optional<int> playingFrame() const { return m_playingFrame; }
    void setPlayingFrame(std::optional<int> value);
    // 5. The side panel's tab.
    DrawerTab drawerTab() const { return m_drawerTab; }
    void setDrawerTab(DrawerTab value);
    // 6. The playback of the video on show (the window keeps it here); none for a picture.
    const std::shared_ptr<VideoPlayback> &video() const { return m_video; }
    void setVideo(std::shared_ptr<VideoPlayback> value);
    // 7. The side panel is docked open. Stores LMSideOpen and closes the side peek.
    bool sideOpen() const { return m_sideOpen; }
    void setSideOpen(bool value);
    // 8. The tool bar is docked open. Stores LMToolbarOpen and closes the tool peek.
    bool toolbarOpen() const { return m_toolbarOpen; }
    void setToolbarOpen(bool value);
    // 9. Full View. Closes both peeks and is remembered for the next status of the process.
    bool focused() const { return m_focused; }
    void setFocused(bool value);
    // 10–12. Peeks of the hidden panels (plain fields: call announce() after changing one).
    bool sidePeek = false;
    bool peekOnRight = false;
    bool toolPeek = false;
    // 13. Extra top inset of the content in full screen.
    double menuBarInset() const { return m_menuBarInset; }
    void setMenuBarInset(double value);
    // 14. The filter and adjustment card is open.
    bool adjusting() const { return m_adjusting; }
    void setAdjusting(bool value);
    // 15. The filter or adjustment the card shows.
    Adjustment::Kind filterKind() const { return m_filterKind; }
    void setFilterKind(Adjustment::Kind value);
    // 16. The zoom follows the window size.
    bool fitsWindow() const { return m_fitsWindow; }
    void setFitsWindow(bool value);
    // 17. Viewer mode.
    bool viewing() const { return m_viewing; }
    void setViewing(bool value);
    // 18. The shown picture's place while browsing; none before the folder is listed.
    std::optional<Place> place() const { return m_place; }
    void setPlace(std::optional<Place> value);
    // 19. The window shows the welcome card instead of a picture.
    bool isWelcome() const { return m_isWelcome; }
    void setIsWelcome(bool value);
    // 20. The latest passing message for the viewer pill.
    std::optional<QString> note() const { return m_note; }
    void setNote(std::optional<QString> value);

    // Tells the observers that something changed (after a peek flag was set).
    void announce();

    // ---- How the current change moves ---------------------------------------------------
    // Set while withAnimation runs its change, none otherwise: observers that show a change
    // (the peeks sliding in and out) read it when they are told of the change.
    const std::optional<Animation> &animation() const { return m_animation; }
    // Runs `change` with `animation` in the slot, then puts back what was there before.
    void withAnimation(const std::optional<Animation> &animation, const std::function<void()> &change);

    // ---- The panels hidden at the window edges ------------------------------------------
    // Full View, or Auto-Hide of the settings: the tool bar and side panel are not docked and
    // show only as peeks.
    bool panelsHidden() const;
    // Docked: sideOpen flips. Hidden: an open side peek closes, else one opens on the side the
    // settings give the panel.
    void toggleSidePanel();
    // Closes both peeks, the tool peek first, announcing each (also when already closed),
    // under `animation` when one is given.
    void closePeeks(const std::optional<Animation> &animation = std::nullopt);
    // Auto-Hide flips (and is stored); turning it off docks the tool bar and the side panel.
    // Both peeks close either way.
    void toggleAutoHide();

Q_SIGNALS:
    // After every assignment, following the field's own signal.
    void changed();

    void cursorChanged();
    void selectionSizeChanged();
    void zoomChanged();
    void playingFrameChanged();
    void drawerTabChanged();
    void videoChanged();
    void sideOpenChanged();
    void toolbarOpenChanged();
    void focusedChanged(bool focused);
    void menuBarInsetChanged();
    void adjustingChanged();
    void filterKindChanged();
    void fitsWindowChanged();
    void viewingChanged();
    void placeChanged();
    void isWelcomeChanged();
    void noteChanged();

private:
    void writeBool(const QString &key, bool value);

    DefaultsStore *m_store;
    ToolSettings *m_settings;

    std::optional<QPointF> m_cursor;
    std::optional<QSizeF> m_selectionSize;
    double m_zoom = 1;
    std::optional<int> m_playingFrame;
    DrawerTab m_drawerTab = DrawerTab::layers;
    std::shared_ptr<VideoPlayback> m_video;
    bool m_sideOpen;
    bool m_toolbarOpen;
    bool m_focused;
    double m_menuBarInset = 0;
    bool m_adjusting = false;
    Adjustment::Kind m_filterKind = Adjustment::Kind::tone;
    bool m_fitsWindow = true;
    bool m_viewing = false;
    std::optional<Place> m_place;
    bool m_isWelcome = false;
    std::optional<QString> m_note;
    std::optional<Animation> m_animation;
};
