#pragma once

#include <QString>
#include <QWidget>

// One line of text with a drawn symbol before it, in the widget's font and the secondary
// label colour. Setting an equal text does nothing; a new text repaints, and asks for a new
// layout only when its width changes.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int symbolSide() const;

    QString m_symbol;
    QString m_text;
};
