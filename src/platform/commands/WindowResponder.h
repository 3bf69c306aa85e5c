#pragma once

#include "platform/commands/Responder.h"

#include <QPointer>
#include <QWidget>

// A tabbed window as a responder: Close asks its owner through the tab layer, Minimize and
// Zoom (the maximised state) act on its frame, and full screen enters or leaves it for the
// frame, titled "Enter Full Screen" or "Exit Full Screen". Without a frame (before the window
// is first shown) only Close is enabled.
class WindowResponder : public Responder {
public:
    explicit WindowResponder(QWidget *window);

    bool implements(const QString &selector) const override;
    bool validate(const QAction &item, bool targeted, ItemUpdate &update) override;
    void perform(const QString &selector, QAction *sender) override;

private:
    QPointer<QWidget> m_window;
};
