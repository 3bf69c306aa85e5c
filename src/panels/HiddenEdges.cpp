/*
 * Brings undocked panels back on demand: reveals at the host's edges call the factory methods here
 * to build their peeks, and a tip tells the user where to touch. Control runs through sync(),
 * which reads the status and settings, creates, deletes or restacks the reveals to match, then
 * updates the tip and the margins of living side peeks. The deck peek reports its first height on
 * screen, which becomes the side peeks' top margin while the tools are showing. Once retire() has
 * run, sync() does nothing and the object only waits to be deleted.
 */
#include "panels/HiddenEdges.h"

#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/EdgeReveal.h"
#include "panels/EdgeStrip.h"
#include "panels/ModeTip.h"
#include "panels/PanelSlots.h"
#include "panels/SidePanel.h"
#include "panels/SideReveals.h"
#include "panels/palette/Palette.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/PinButton.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr double fullViewRightStrip = 4;
constexpr double rightStrip = 8;
constexpr double deckStrip = 8;
constexpr int cornerSize = 26;
constexpr int cornerTrailing = 10;
constexpr int cornerBottom = 5;

// A peek's content on the window colour.
class PeekBackground : public QWidget {
public:
    explicit PeekBackground(QWidget *parent = nullptr) : QWidget(parent) {}

    std::function<void(int height)> onFirstResize;
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::window.resolve(palette()));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
        measure();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        measure();
    }

private:
    // The first size it has on screen, once laid out.
    void measure()
    {
        if (!onFirstResize || !isVisible() || height() <= 0)
            return;
        // Taken out and cleared before the call: the callback leads to sync(), and if that causes
        // another resize, the second pass finds nothing left to call.
        auto measured = std::move(onFirstResize);
        onFirstResize = nullptr;
        measured(height());
    }
};

} // namespace

HiddenEdges::HiddenEdges(QWidget &host, ToolSettings &settings, CanvasModel &model, EditorStatus &status,
                         MetadataStore &metadata, EditorActions actions)
    : QObject(&host), m_host(&host), m_settings(settings), m_model(model), m_status(status), m_metadata(metadata),
      m_actions(std::move(actions))
{
    connect(&status, &EditorStatus::changed, this, &HiddenEdges::sync);
    connect(&settings, &ToolSettings::autoHideChanged, this, &HiddenEdges::sync);
    sync();
    // Bound to this object: once it is gone the timer goes with it.
    QTimer::singleShot(tipSeconds * 1000, this, &HiddenEdges::hideTip);
}

HiddenEdges::~HiddenEdges()
{
    // Deleted here and not left to QObject, whose child clean-up runs after this class's members
    // are gone, while the reveals hold callbacks that use those members. The tip is built on the
    // host, not on this object; its QPointer is null if it went first.
    delete m_tip;
    delete m_deck;
    delete m_sides;
}

void HiddenEdges::retire()
{
    if (m_retired)
        return;
    // Set before anything is hidden, so that a sync() set off on the way cannot build a reveal
    // again or raise the tip.
    m_retired = true;
    disconnect(&m_status, nullptr, this, nullptr);
    disconnect(&m_settings, nullptr, this, nullptr);
    auto quiet = [this](EdgeReveal *reveal) {
        if (!reveal)
            return;
        // Cuts the reveal off from the status as well, so a change before the deletion cannot make
        // it show its widgets again.
        disconnect(&m_status, nullptr, reveal, nullptr);
        for (QWidget *widget : {static_cast<QWidget *>(reveal->strip()), reveal->holder(), reveal->shadow()}) {
            if (widget)
                widget->hide();
        }
    };
    quiet(m_deck);
    if (m_sides) {
        quiet(&m_sides->left());
        quiet(&m_sides->right());
    }
    if (m_tip)
        m_tip->hide();
    deleteLater();
}

QString HiddenEdges::tipText() const
{
    // The first match wins, so a video is asked for before the viewer and the viewer before Full
    // View; the last text serves the remaining states.
    if (m_status.video())
        return QStringLiteral("Video · Space plays · → ← faster, or one frame when paused · Ctrl+E edits this frame · "
                              "↑ ↓ the other files · Esc goes back");
    if (m_status.viewing())
        return QStringLiteral("Viewer · ↑ ↓ or the wheel show the other pictures · drag to move a zoomed picture · "
                              "Esc goes back · any change starts edit mode");
    if (m_status.focused())
        return QStringLiteral("Full View · touch the top edge for tools, the left or right edge for layers and colors, "
                              "or right-click · Esc hides them · Tab leaves Full View");
    return QStringLiteral("Touch the top edge for tools, the left or right edge for layers and colors · Esc hides "
                          "them · the pin keeps them open");
}

int HiddenEdges::sidePeekTop() const
{
    // An open tool peek outranks the other cases, because the panel has to start below it: a
    // measured height of 52 gives a padding of 52. Until the first measurement the height is 0,
    // and setDeckHeight() then corrects the margin through sync().
    if (m_status.toolPeek)
        return int(std::lround(m_deckHeight));
    if (m_status.focused())
        return 10;
    if (m_status.toolbarOpen() && !m_status.panelsHidden())
        return 0;
    return 6;
}

void HiddenEdges::sync()
{
    if (m_retired || !m_host)
        return;
    // A reveal is needed when its panel is not docked open, and also when the panels are hidden,
    // whatever the docking says.
    const bool sidesWanted = !m_status.sideOpen() || m_status.panelsHidden();
    const bool deckWanted = !m_status.toolbarOpen() || m_status.panelsHidden();
    bool restack = false;
    if (sidesWanted && !m_sides) {
        // The strip width is chosen once, at creation; a later change of focused() does not alter
        // strips that already exist.
        m_sides = new SideReveals(*m_host, m_status, m_status.focused() ? fullViewRightStrip : rightStrip,
                                  [this] { return makeSidePeek(); });
        m_sides->setParent(this);
        restack = true;
    } else if (!sidesWanted && m_sides) {
        delete m_sides;
        m_sides = nullptr;
    }
    if (deckWanted && !m_deck) {
        m_deck = new EdgeReveal(*m_host, m_status, Edge::top, deckStrip,
                                {[status = &m_status] { return status->toolPeek; },
                                 [status = &m_status](bool open) {
                                     // The flag is written before announce(), so whatever that
                                     // runs reads the new value.
                                     status->toolPeek = open;
                                     status->announce();
                                 }},
                                [this] { return makeDeckPeek(); });
        m_deck->setParent(this);
    } else if (!deckWanted && m_deck) {
        delete m_deck;
        m_deck = nullptr;
    } else if (restack && m_deck) {
        // The deck's peek lies over the side peeks, whichever came first.
        for (QWidget *widget : {static_cast<QWidget *>(m_deck->strip()), m_deck->shadow(), m_deck->holder()}) {
            // Raising in this order leaves the holder above its shadow, and the shadow above the
            // strip.
            if (widget)
                widget->raise();
        }
    }
    if (!m_tip) {
        // A new tip takes its state without animation. On later passes it is raised instead, so
        // strips made since then do not cover it.
        m_tip = new ModeTip(m_host);
        syncTip(false);
    } else {
        m_tip->raise();
        syncTip(true);
    }
    const int top = sidePeekTop();
    // A destroyed peek reads as null here and is passed over. Comparing first avoids a new layout
    // when the margin is already right.
    for (const QPointer<QWidget> &peek : std::as_const(m_sidePeeks)) {
        if (peek && peek->layout() && peek->layout()->contentsMargins().top() != top)
            peek->layout()->setContentsMargins(0, top, 0, 10);
    }
}

void HiddenEdges::syncTip(bool animated)
{
    if (!m_tip)
        return;
    m_tip->setText(tipText());
    m_tip->setBottomPadding(m_status.viewing() ? 64 : 24);
    // Any open peek hides the tip, and it can return when the peek closes. After hideTip() it
    // cannot, since m_showsTip is not set to true again.
    const bool wanted = m_showsTip && m_status.panelsHidden() && !m_status.toolPeek && !m_status.sidePeek
                        && !m_status.isWelcome();
    m_tip->setWanted(wanted, animated);
}

void HiddenEdges::hideTip()
{
    m_showsTip = false;
    syncTip(true);
}

QWidget *HiddenEdges::makeSidePeek()
{
    auto *peek = new PeekBackground;
    auto *layout = new QVBoxLayout(peek);
    layout->setContentsMargins(0, sidePeekTop(), 0, 10);
    layout->setSpacing(0);
    layout->addWidget(new SidePanel(m_model, m_status, m_metadata, m_settings, m_actions, peek));
    m_sidePeeks.removeAll(nullptr);
    m_sidePeeks.append(peek);
    return peek;
}

QWidget *HiddenEdges::makeDeckPeek()
{
    auto *peek = new PeekBackground;
    auto *layout = new QVBoxLayout(peek);
    layout->setContentsMargins(0, int(std::lround(m_status.menuBarInset())), 0, 0);
    layout->setSpacing(0);
    if (QWidget *deck = makeToolDeck(m_settings))
        layout->addWidget(deck);
    CoinButton *corner = nullptr;
    if (m_status.focused()) {
        corner = new CoinButton(QStringLiteral("arrow.down.right.and.arrow.up.left"), cornerSize,
                                QStringLiteral("Leave Full View (Tab)"), peek);
        connect(corner, &QAbstractButton::clicked, this, [status = &m_status] { status->setFocused(false); });
    } else if (m_settings.autoHide()) {
        corner = new PinButton(m_settings, m_status, cornerSize, peek);
    }
    if (corner) {
        // Keeps room for the corner button even if the deck is missing or low. With a top margin
        // of 0 the minimum is 0 + 26 + 2 * 5 = 36, so the button sits at y = 36 - 5 - 26 = 5. In a
        // peek 800 wide its x is 800 - 10 - 26 = 764.
        peek->setMinimumHeight(layout->contentsMargins().top() + cornerSize + 2 * cornerBottom);
        peek->onResize = [peek, corner] {
            corner->move(peek->width() - cornerTrailing - cornerSize, peek->height() - cornerBottom - cornerSize);
            corner->raise();
        };
    }
    m_corner = corner;
    // The callback is held by the peek, not by this object, so it must check that this object
    // still exists.
    const QPointer<HiddenEdges> self(this);
    peek->onFirstResize = [self](int height) {
        if (self)
            self->setDeckHeight(height);
    };
    return peek;
}

void HiddenEdges::setDeckHeight(double height)
{
    if (height == m_deckHeight)
        return;
    m_deckHeight = height;
    sync();
}
