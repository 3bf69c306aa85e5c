#pragma once

#include <QWidget>

#include <memory>

class QTextBrowser;
class QTextDocument;

// The Credits window: the credits text in a read-only, selectable view whose links open in
// the browser; the view itself never navigates. Made once by Credits::show and kept.
class CreditsWindow : public QWidget {
    Q_OBJECT
public:
    explicit CreditsWindow(std::unique_ptr<QTextDocument> text, QWidget *parent = nullptr);

    static constexpr int contentWidth = 600;
    static constexpr int contentHeight = 620;

    QTextBrowser *view() const { return m_view; }
    void bringForward();

protected:
    void changeEvent(QEvent *event) override;

private:
    QTextBrowser *m_view;
};
