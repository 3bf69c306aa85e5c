#pragma once

#include <QWidget>

// The caption line: one line, shortened in the middle when it does not fit, in the secondary
// text colour.
class PreviewCaption : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCaption(QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The text as it is drawn at the present width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
