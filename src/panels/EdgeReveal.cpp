/*
 * Slides a panel in from one edge of a host widget and out again. A strip touch, Escape or the
 * watcher writes the binding, and sync() compares it with m_shown and runs showPanel() or
 * hidePanel(), which move the holder through slideTo(). m_shown flips when a slide starts, not
 * when it ends, so whatever runs at a slide's end checks it before finishHiding() deletes the
 * content. Host resizes cut in through place(), which jumps to the end position.
 */
#include "panels/EdgeReveal.h"

#include "canvas/SoftShadow.h"
#include "editor/status/EditorStatus.h"
#include "panels/EdgeStrip.h"
#include "panels/EdgeWatcher.h"
#include "panels/WindowFocus.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

constexpr double slideSeconds = 0.15;
// Black at 0.25 with a blur of 10, straight under the panel.
constexpr SoftShadow peekShadow{0.25, 5, 0};

// Holds the panel's content; Escape that reaches it (nothing inside took it) closes.
class PanelHolder : public QWidget {
public:
    explicit PanelHolder(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    std::function<void()> onEscape;
    // Runs on each step of a slide, since the animation moves the holder; the shadow follows from
    // here.
    std::function<void()> onGeometry;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            event->accept();
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        if (onGeometry)
            onGeometry();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onGeometry)
            onGeometry();
    }
};

// The panel's shadow: a sibling under the holder that paints the soft shadow around it and
// lets every click through to what lies below. A graphics effect would render the whole
// panel again offscreen on each repaint of anything inside it.
class PanelShadow : public QWidget {
public:
    explicit PanelShadow(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Around the holder's rect in the host.
    void follow(const QRect &holder)
    {
        const int reach = int(std::ceil(peekShadow.reach()));
        setGeometry(holder.adjusted(-reach, -reach, reach, reach));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int reach = int(std::ceil(peekShadow.reach()));
        // Undoes the growth of follow(): if the reach were 12, a 240 by 600 holder would get a 264
        // by 624 shadow, and this recovers the 240 by 600.
        peekShadow.draw(painter, QRectF(rect().adjusted(reach, reach, -reach, -reach)), painter.device()->devicePixelRatioF());
    }
};

// Uses the window's focus widget, which stays set while the window is inactive, so an unfinished
// edit is found then too. A null widget gives false.
bool holdsFocus(const QWidget *widget)
{
    const QWidget *focused = widget ? widget->window()->focusWidget() : nullptr;
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

} // namespace

EdgeReveal::EdgeReveal(QWidget &host, EditorStatus &status, Edge edge, double strip, Binding open, ContentMaker content)
    : QObject(&host), m_host(&host), m_status(status), m_edge(edge), m_stripThickness(strip), m_binding(std::move(open)),
      m_makeContent(std::move(content))
{
    m_strip = new EdgeStrip(&host);
    m_strip->onTouch = [this] { openByPointer(); };
    // Siblings stack in the order they are made, so the shadow has to come before the holder to
    // lie under it.
    auto *shadow = new PanelShadow(&host);
    shadow->hide();
    m_shadow = shadow;
    auto *holder = new PanelHolder(&host);
    holder->hide();
    holder->onEscape = [this] { close(); };
    holder->onGeometry = [this, shadow] {
        if (m_holder)
            shadow->follow(m_holder->geometry());
    };
    m_holder = holder;
    host.installEventFilter(this);
    // Direct, so the panel has moved before the next observer of the same announcement looks.
    connect(&status, &EditorStatus::changed, this, &EdgeReveal::sync, Qt::DirectConnection);
    m_strip->setGeometry(stripRect());
    m_strip->show();
    sync();
}

EdgeReveal::~EdgeReveal()
{
    // A field of a panel that dies open finishes its edit before it goes.
    if (holdsFocus(m_holder))
        giveFocusBack(m_holder);
    // The widgets belong to the host, not to this object, so they are deleted here. Those the host
    // has already destroyed read as null, and deleting null does nothing. The content goes with
    // the holder.
    delete m_slide;
    delete m_holder;
    delete m_shadow;
    delete m_strip;
}

bool EdgeReveal::isSliding() const
{
    return m_slide && m_slide->state() == QAbstractAnimation::Running;
}

void EdgeReveal::sync()
{
    const bool wanted = m_binding.get && m_binding.get();
    if (wanted == m_shown)
        return;
    if (wanted)
        showPanel(m_status.animation());
    else
        hidePanel(m_status.animation());
}

void EdgeReveal::openByPointer()
{
    m_status.withAnimation(Animation::easeOut(slideSeconds), [this] {
        // Set before the binding: its setter announces, sync() runs inside that call, and
        // showPanel() hands this flag to the watcher as armed. Set later, the watcher would first
        // wait to see the pointer over the panel.
        m_openedByPointer = true;
        if (m_binding.set)
            m_binding.set(true);
        sync();
    });
}

void EdgeReveal::close()
{
    m_status.withAnimation(Animation::easeIn(slideSeconds), [this] {
        if (m_binding.set)
            m_binding.set(false);
        sync();
    });
}

// A thickness of 1.5 becomes 2, so on an 800 by 600 host the trailing strip is at x 798, 2 wide
// and 600 high.
QRect EdgeReveal::stripRect() const
{
    const QSize size = m_host ? m_host->size() : QSize();
    const int thickness = int(std::ceil(m_stripThickness));
    switch (m_edge) {
    case Edge::top:
        return QRect(0, 0, size.width(), thickness);
    case Edge::trailing:
        return QRect(size.width() - thickness, 0, thickness, size.height());
    case Edge::leading:
        break;
    }
    return QRect(0, 0, thickness, size.height());
}

// Lays the panel along its whole edge and takes the other dimension from the holder's hints, so
// the content must be in the holder first. Negative hints become 0. On an 800 by 600 host, a
// trailing panel with a hint of 240 rests at x 560, and awayRect() puts it at x 800, just outside.
QRect EdgeReveal::restingRect() const
{
    if (!m_host || !m_holder)
        return {};
    const QSize size = m_host->size();
    if (m_edge == Edge::top) {
        const int height = m_holder->hasHeightForWidth() ? m_holder->heightForWidth(size.width())
                                                         : m_holder->sizeHint().height();
        return QRect(0, 0, size.width(), std::max(0, height));
    }
    const int width = std::max(0, m_holder->sizeHint().width());
    return m_edge == Edge::leading ? QRect(0, 0, width, size.height())
                                   : QRect(size.width() - width, 0, width, size.height());
}

QRect EdgeReveal::awayRect() const
{
    const QRect rest = restingRect();
    switch (m_edge) {
    case Edge::top:
        return rest.translated(0, -rest.height());
    case Edge::trailing:
        return rest.translated(rest.width(), 0);
    case Edge::leading:
        break;
    }
    return rest.translated(-rest.width(), 0);
}

void EdgeReveal::stopWatching()
{
    if (!m_watcher)
        return;
    // Stopped now; deleted later, since its own tick may be what is closing the panel.
    m_watcher->stop();
    m_watcher->deleteLater();
    m_watcher->setParent(nullptr);
    m_watcher = nullptr;
}

void EdgeReveal::showPanel(const std::optional<Animation> &animation)
{
    if (!m_host || !m_holder)
        return;
    m_shown = true;
    m_strip->hide();
    // Content left from a slide out that was interrupted is used again; after finishHiding() the
    // pointer is null and new content is made.
    if (!m_content) {
        m_content = m_makeContent ? m_makeContent() : new QWidget;
        m_holder->layout()->addWidget(m_content);
    }
    stopWatching();
    const bool wasShowing = m_holder->isVisible();
    const QRect rest = restingRect();
    m_holder->resize(rest.size());
    // A holder caught sliding out turns round where it is; a hidden one starts beyond the edge, or
    // at rest without an animation.
    if (!wasShowing)
        m_holder->move(animation && animation->milliseconds() > 0 ? awayRect().topLeft() : rest.topLeft());
    // Hidden widgets get their move and resize events only on being shown, so the shadow is placed
    // by hand here.
    static_cast<PanelShadow *>(m_shadow.data())->follow(m_holder->geometry());
    m_shadow->show();
    m_holder->show();
    m_watcher = new EdgeWatcher(*m_holder, m_edge, m_openedByPointer, [this] { close(); });
    slideTo(rest.topLeft(), animation);
}

void EdgeReveal::hidePanel(const std::optional<Animation> &animation)
{
    // Changed before focus moves: if ending the edit makes the status announce, the nested sync()
    // already finds the panel closed.
    m_shown = false;
    if (holdsFocus(m_holder))
        giveFocusBack(m_holder);
    stopWatching();
    if (m_host && m_strip) {
        m_strip->setGeometry(stripRect());
        m_strip->show();
    }
    // The holder also counts as not visible while an ancestor is hidden; there is no slide to see
    // then, so the closing ends at once.
    if (!m_holder || !m_holder->isVisible()) {
        finishHiding();
        return;
    }
    slideTo(awayRect().topLeft(), animation);
}

void EdgeReveal::slideTo(QPoint target, const std::optional<Animation> &animation)
{
    if (m_slide) {
        // Stopping before the end emits no finished(), so a slide out that is overtaken does not
        // delete the content.
        m_slide->stop();
        delete m_slide;
    }
    if (!animation || animation->milliseconds() <= 0 || m_holder->pos() == target) {
        m_holder->move(target);
        if (!m_shown)
            finishHiding();
        return;
    }
    auto *slide = new QPropertyAnimation(m_holder, "pos", this);
    slide->setDuration(animation->milliseconds());
    slide->setEasingCurve(animation->easing);
    slide->setStartValue(m_holder->pos());
    slide->setEndValue(target);
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_shown)
            finishHiding();
    });
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void EdgeReveal::finishHiding()
{
    if (m_shown)
        return;  // opened again meanwhile
    if (holdsFocus(m_holder))
        giveFocusBack(m_holder);
    if (m_holder)
        m_holder->hide();
    if (m_shadow)
        m_shadow->hide();
    delete m_content;
    // Cleared so that a later opening by a command makes an unarmed watcher.
    m_openedByPointer = false;
}

void EdgeReveal::place()
{
    if (!m_host)
        return;
    if (m_strip)
        m_strip->setGeometry(stripRect());
    if (!m_holder || !m_holder->isVisible())
        return;
    // A resize mid-slide ends the slide where it was going.
    if (m_slide)
        m_slide->stop();
    m_holder->setGeometry(m_shown ? restingRect() : awayRect());
    // The stopped slide sends no finished(), so an unfinished closing is completed here.
    if (!m_shown)
        finishHiding();
}

bool EdgeReveal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}
