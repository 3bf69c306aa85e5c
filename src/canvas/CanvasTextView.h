#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// The inline text editor on the canvas: plain text, laid out exactly as the finished text will
// be (in canvas units, on the text engine's 72-dpi layout device, with its design metrics) and
// shown through a painter scaled by the zoom, so the typed text sits where the finished text
// is drawn at any zoom, fractional font sizes included. The widget takes the size of its
// laid-out text. Escape runs onCancel, Ctrl+Return and Ctrl+keypad Enter run onCommit; every
// other key is the text's (plain Return starts a new line).
class CanvasTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit CanvasTextView(QWidget *parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onCancel;

    // The text exactly as typed, line breaks as "\n".
    QString text() const;
    void setText(const QString &text);

    // View points per canvas unit, and the fraction of a point by which the widget's top-left
    // lies left of and above where the text really begins.
    void setZoom(double zoom, QPointF offset = QPointF());
    double zoom() const { return m_zoom; }
    // The font in canvas units; the widget's own font is the same at its size on screen.
    void setTextFont(const QFont &canvasFont, const QFont &shownFont);
    QFont textFont() const { return m_textFont; }
    void setTextColor(const QColor &color);
    // Wrapped at `width` canvas units with centred lines (a bubble's words), or free (none).
    void setWrapWidth(std::optional<double> width);

    // Takes the size of the laid-out text, within (20, one line) and (100000, 100000); a fixed
    // width stays.
    void grow();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // A widget point as a point of the laid-out text, and a mouse event moved there.
    QPointF textPoint(QPointF widgetPoint) const;
    std::unique_ptr<QMouseEvent> textEvent(const QMouseEvent &event) const;
    void restartCaret();
    void applyLayout();

    double m_zoom = 1;
    QPointF m_offset;
    QFont m_textFont;
    QColor m_color = Qt::black;
    std::optional<double> m_wrapWidth;
    QTimer m_caretTimer;
    bool m_caretOn = true;
};
