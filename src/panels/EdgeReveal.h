#pragma once

#include "editor/status/Animation.h"
#include "panels/Edge.h"
#include "panels/EdgeStrip.h"
#include "panels/EdgeWatcher.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class EditorStatus;
class QPropertyAnimation;
class QWidget;

// One hidden panel at one window edge of a host widget. Closed, it is an invisible strip along
// the edge; touching the strip slides the panel in over whatever the host shows, and it slides
// out again once the pointer has clearly left it, or on Escape. Whether it is open lives
// outside (a binding, usually peek flags of the window's status), so commands open and close
// it too; it follows the binding on every announcement of the status.
//
// Only the strip, the panel's holder and its shadow are widgets, each at its own rect: the
// host's other children (the canvas) keep every click that lands outside them.
class EdgeReveal : public QObject {
    Q_OBJECT

public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;  // announces the change
    };
    // Makes the panel's content; the reveal owns it while it shows.
    using ContentMaker = std::function<QWidget *()>;

    // Makes its strip, shadow and holder in `host` at once, so reveals made later lie above.
    EdgeReveal(QWidget &host, EditorStatus &status, Edge edge, double strip, Binding open, ContentMaker content);
    ~EdgeReveal() override;

    Edge edge() const { return m_edge; }
    // The panel shows (or is sliding in).
    bool isShown() const { return m_shown; }
    bool openedByPointer() const { return m_openedByPointer; }
    bool isSliding() const;

    EdgeStrip *strip() const { return m_strip; }
    QWidget *holder() const { return m_holder; }
    QWidget *shadow() const { return m_shadow; }
    // The panel's content, while it exists (from opening to the end of the closing slide).
    QWidget *content() const { return m_content; }
    EdgeWatcher *watcher() const { return m_watcher; }

    // Re-reads the binding and shows or hides the panel, moving under the status's animation
    // of the change when it has one.
    void sync();

    // What touching the strip does: the panel opens, eased out.
    void openByPointer();
    // What leaving the panel and Escape do: the panel closes, eased in.
    void close();

    // Where the panel rests while open, in the host.
    QRect restingRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPanel(const std::optional<Animation> &animation);
    void hidePanel(const std::optional<Animation> &animation);
    void finishHiding();
    void slideTo(QPoint target, const std::optional<Animation> &animation);
    void stopWatching();
    void place();
    QRect awayRect() const;
    QRect stripRect() const;

    QPointer<QWidget> m_host;
    EditorStatus &m_status;
    Edge m_edge;
    double m_stripThickness;
    Binding m_binding;
    ContentMaker m_makeContent;

    QPointer<EdgeStrip> m_strip;
    QPointer<QWidget> m_shadow;
    QPointer<QWidget> m_holder;
    QPointer<QWidget> m_content;
    QPointer<EdgeWatcher> m_watcher;
    QPointer<QPropertyAnimation> m_slide;
    bool m_shown = false;
    bool m_openedByPointer = false;
};
