#pragma once

#include <QIconEngine>
#include <QString>

// Paints a drawn symbol for QIcon at whatever size and device pixel ratio is asked, in the
// application palette's text colour of the mode: disabled text for a disabled icon,
// highlighted text for a selected one, window text otherwise. The colour is read at each
// paint, so a palette switch needs no new icon.
class SymbolIconEngine : public QIconEngine {
public:
    explicit SymbolIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine *clone() const override;
    QString key() const override;
    QString iconName() override { return m_name; }

private:
    QString m_name;
};
