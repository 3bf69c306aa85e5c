#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class Document;

// The controller of one document window: it owns the window's top-level widget and refers to
// its document (which owns the controller). Closing the window asks the document first when it
// is the document's last window.
class WindowController : public QObject {
    Q_OBJECT

public:
    // Takes ownership of the window.
    explicit WindowController(QWidget *window, QObject *parent = nullptr);
    ~WindowController() override;

    QWidget *window() const { return m_window.get(); }
    Document *document() const { return m_document; }
    // Set by Document::addWindowController.
    void setDocument(Document *document);

    virtual void showWindow();
    // Closes the window without a question.
    virtual void close();
    // The close request (the window's close button, a tab, the menu's Close): on the
    // document's last window the document decides (and closes with the window); otherwise
    // only this window closes. `done` learns whether the window closed.
    void performClose(std::function<void(bool closed)> done = {});

    virtual void synchronizeWindowTitleWithDocumentName();
    virtual QString windowTitleForDocumentDisplayName(const QString &displayName) const;
    // The edited marker of the title.
    void setDocumentEdited(bool edited);

    // Called once, just before the window closes.
    virtual void windowWillClose() {}
    // Called whenever the window becomes the active one.
    virtual void windowDidBecomeKey() {}

    // The controller whose window is `window`, or none.
    static WindowController *forWindow(const QWidget *window);

    bool isClosed() const { return m_closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<QWidget> m_window;
    QPointer<Document> m_document;
    bool m_closed = false;
    bool m_closing = false;  // our own close of the widget is not a close request
};
