#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

#include "viewer/preview/PreviewModel.h"
class PreviewView;

// The quick preview: a small floating panel near the pointer that shows files handed over from
// a file manager, one at a time. The arrows step through them, Return opens the shown one in
// the editor, Space, Escape, the close button or a click elsewhere close it. At most one is
// open; a new preview closes it and makes a fresh one. Main thread only.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    struct Step {
        int by = 1;  // −1 or +1
        bool operator==(const Step &) const = default;
    };
    struct Close {
        bool operator==(const Close &) const = default;
    };
    struct Open {
        bool operator==(const Open &) const = default;
    };
    using Key = std::variant<Step, Close, Open>;

    static constexpr int firstFiles = 500;

    PreviewPanel();
    ~PreviewPanel() override;

    std::function<void(const Key &key)> onKey;
    std::function<void()> onLoseFocus;

    // The open panel and its model; none while no panel is open.
    static PreviewPanel *current() { return s_current; }
    static PreviewModel *currentModel() { return s_currentModel; }

    // Shows the file URLs among `urls` (the first 500, in order) near `point`, a position in
    // global coordinates. Without a file URL nothing happens, an open panel included.
    static void show(const QList<QUrl> &urls, const QPointF &point);
    static void close();
    static void closeIfCurrent(PreviewPanel *panel);
    // Opens the shown file in the editor and closes the panel a second later; beeps and keeps
    // the panel when there is nothing to open.
    static void openCurrent();
    static void handleKey(const Key &key);

    static QSizeF panelSize(const std::optional<QSizeF> &pixels);
    // The frame for a panel of `size` near the pointer at `point` on the visible area.
    static QRect frameNearPoint(const QSizeF &size, const QPointF &point, const QRectF &visible);
    static void placeAtPoint(PreviewPanel *panel, const QPointF &point);
    static void fitToContent(PreviewPanel *panel);

    // Told when a panel closes without having opened its file (the application ends a process
    // that has nothing else to show).
    static inline std::function<void()> closedWithoutOpening;

    PreviewView *view() const { return m_view; }
    // The panel's key for a key event, none for a key it does not take.
    static std::optional<Key> keyFor(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setView(PreviewView *view);
    // Closes the open panel; `tell` runs closedWithoutOpening when it opened nothing.
    static void closeOpen(bool tell);

    PreviewView *m_view = nullptr;
    bool m_opened = false;
    // Where the panel was put, until the user moves it.
    std::optional<QPoint> m_placedAt;
    std::optional<QPointF> m_pressedAt;

    static inline QPointer<PreviewPanel> s_current;
    static inline QPointer<PreviewModel> s_currentModel;
};
