#pragma once

#include <QLabel>

// A label whose text wraps at its width and is cut after `maxLines` lines, the last one ending
// in an ellipsis; with one line, the text is elided at the end. The whole text stays its tool
// tip and its selectable text can be copied as shown.
class ClippedTextLabel : public QLabel {
    Q_OBJECT

public:
    ClippedTextLabel(int maxLines, QWidget *parent = nullptr);

    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    // The lines as laid out now (the last one elided when the text was cut).
    int shownLines() const;

    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString clipped(int width) const;
    void refit();

    int m_maxLines;
    QString m_full;
};
