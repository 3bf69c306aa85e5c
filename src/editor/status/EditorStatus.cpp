/*
 * Holds the interface state of one editor window and tells observers about it by signals. A setter
 * stores the value first and then emits, so a slot that reads the status back finds the new value.
 * Docking a panel or switching Full View also clears peek flags and announces again, so one such
 * call sends changed() more than once. The panel commands build on these setters and on the
 * settings, while withAnimation() lends an animation to whatever is announced inside it.
 */
#include "editor/status/EditorStatus.h"

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"

#include <utility>

namespace {

const QString sideOpenKey = QStringLiteral("LMSideOpen");
const QString toolbarOpenKey = QStringLiteral("LMToolbarOpen");

// Shared by every window of the process, main thread only; never stored.
std::optional<bool> g_lastFullView;

} // namespace

EditorStatus::EditorStatus(QObject *parent)
    : EditorStatus(ToolSettings::shared()->defaults(), ToolSettings::shared(), parent)
{
}

EditorStatus::EditorStatus(DefaultsStore *store, ToolSettings *settings, QObject *parent)
    : QObject(parent), m_store(store), m_settings(settings)
{
    m_sideOpen = defaultsBool(sideOpenKey);
    m_toolbarOpen = defaultsBool(toolbarOpenKey);
    // Until some status has called setFocused(), a new one takes its start from the settings;
    // after that the remembered state wins. The three fields are assigned directly here, so
    // construction stores and announces nothing.
    m_focused = g_lastFullView ? *g_lastFullView : settings->fullViewOnStart();
}

bool EditorStatus::defaultsBool(const QString &key) const
{
    return m_store->objectBool(key).value_or(true);
}

std::optional<bool> EditorStatus::lastFullView()
{
    return g_lastFullView;
}

void EditorStatus::resetLastFullView()
{
    g_lastFullView.reset();
}

void EditorStatus::writeBool(const QString &key, bool value)
{
    // A failed write keeps the value in the store's memory for this process; the panel state
    // is not worth an alert.
    (void)m_store->setValue(key, PlistValue(value));
}

void EditorStatus::announce()
{
    Q_EMIT changed();
}

bool EditorStatus::panelsHidden() const
{
    return m_focused || m_settings->autoHide();
}

void EditorStatus::toggleSidePanel()
{
    if (!panelsHidden()) {
        setSideOpen(!m_sideOpen);
        return;
    }
    if (sidePeek) {
        sidePeek = false;
        announce();
        return;
    }
    // The side is announced while the peek is still closed, so observers can move the panel to
    // that edge before the second announcement shows it. Setting both at once would give them a
    // single step.
    peekOnRight = m_settings->panelOnRight();
    announce();
    sidePeek = true;
    announce();
}

void EditorStatus::closePeeks(const std::optional<Animation> &animation)
{
    // Called without an animation, this empties the slot for its duration, so the peeks close at
    // once even inside another withAnimation() call.
    withAnimation(animation, [this] {
        toolPeek = false;
        announce();
        sidePeek = false;
        announce();
    });
}

void EditorStatus::withAnimation(const std::optional<Animation> &animation, const std::function<void()> &change)
{
    // Always put back, so no later change moves with this one's animation.
    struct Restore {
        std::optional<Animation> &slot;
        std::optional<Animation> previous;
        // Runs when the function is left, also by an exception. As each call keeps the previous
        // content on its own stack, nested calls unwind to the outer animation and finally to
        // none.
        ~Restore() { slot = std::move(previous); }
    } restore{m_animation, std::exchange(m_animation, animation)};
    if (change)
        change();
}

void EditorStatus::toggleAutoHide()
{
    const bool wasOn = m_settings->autoHide();
    m_settings->setAutoHide(!wasOn);
    // Tested on the value from before the flip: only turning Auto-Hide off docks the panels, and
    // this also stores both as open, whatever they were before. Turning it on leaves the stored
    // states alone.
    if (wasOn) {
        setToolbarOpen(true);
        setSideOpen(true);
    }
    closePeeks();
}

void EditorStatus::setCursor(std::optional<QPointF> value)
{
    m_cursor = value;
    Q_EMIT cursorChanged();
    Q_EMIT changed();
}

void EditorStatus::setSelectionSize(std::optional<QSizeF> value)
{
    m_selectionSize = value;
    Q_EMIT selectionSizeChanged();
    Q_EMIT changed();
}

void EditorStatus::setZoom(double value)
{
    m_zoom = value;
    Q_EMIT zoomChanged();
    Q_EMIT changed();
}

void EditorStatus::setPlayingFrame(std::optional<int> value)
{
    m_playingFrame = value;
    Q_EMIT playingFrameChanged();
    Q_EMIT changed();
}

void EditorStatus::setDrawerTab(DrawerTab value)
{
    m_drawerTab = value;
    Q_EMIT drawerTabChanged();
    Q_EMIT changed();
}

void EditorStatus::setVideo(std::shared_ptr<VideoPlayback> value)
{
    m_video = std::move(value);
    Q_EMIT videoChanged();
    Q_EMIT changed();
}

void EditorStatus::setSideOpen(bool value)
{
    m_sideOpen = value;
    Q_EMIT sideOpenChanged();
    Q_EMIT changed();
    writeBool(sideOpenKey, m_sideOpen);
    // Cleared only after the first changed(), so observers see the docked state change before the
    // peek goes. The second announcement follows even if no peek was open.
    sidePeek = false;
    announce();
}

void EditorStatus::setToolbarOpen(bool value)
{
    m_toolbarOpen = value;
    Q_EMIT toolbarOpenChanged();
    Q_EMIT changed();
    writeBool(toolbarOpenKey, m_toolbarOpen);
    toolPeek = false;
    announce();
}

void EditorStatus::setFocused(bool value)
{
    m_focused = value;
    Q_EMIT focusedChanged(m_focused);
    Q_EMIT changed();
    sidePeek = false;
    announce();
    toolPeek = false;
    announce();
    // Recorded last: a slot that calls lastFullView() during the signals above still gets the
    // earlier state.
    g_lastFullView = m_focused;
}

void EditorStatus::setMenuBarInset(double value)
{
    m_menuBarInset = value;
    Q_EMIT menuBarInsetChanged();
    Q_EMIT changed();
}

void EditorStatus::setAdjusting(bool value)
{
    m_adjusting = value;
    Q_EMIT adjustingChanged();
    Q_EMIT changed();
}

void EditorStatus::setFilterKind(Adjustment::Kind value)
{
    m_filterKind = value;
    Q_EMIT filterKindChanged();
    Q_EMIT changed();
}

void EditorStatus::setFitsWindow(bool value)
{
    m_fitsWindow = value;
    Q_EMIT fitsWindowChanged();
    Q_EMIT changed();
}

void EditorStatus::setViewing(bool value)
{
    m_viewing = value;
    Q_EMIT viewingChanged();
    Q_EMIT changed();
}

void EditorStatus::setPlace(std::optional<Place> value)
{
    m_place = value;
    Q_EMIT placeChanged();
    Q_EMIT changed();
}

void EditorStatus::setIsWelcome(bool value)
{
    m_isWelcome = value;
    Q_EMIT isWelcomeChanged();
    Q_EMIT changed();
}

void EditorStatus::setNote(std::optional<QString> value)
{
    m_note = std::move(value);
    Q_EMIT noteChanged();
    Q_EMIT changed();
}
