#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A card of titled lines: its title in the accent colour, then its lines, on the card look with
// a 12-point corner radius. The Info tab's cards keep 10 of padding and 6 between lines; other
// cards (the export sheet's) choose their own.
class InfoCard : public QWidget {
    Q_OBJECT

public:
    explicit InfoCard(const QString &title, QWidget *parent = nullptr, int padding = 10, int spacing = 6);

    QLabel *titleLabel() const { return m_title; }
    void setTitle(const QString &title);
    // Where the lines go, under the title.
    QVBoxLayout *lines() const { return m_lines; }

    static constexpr int radius = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void recolour();

    QLabel *m_title;
    QVBoxLayout *m_lines;
    bool m_recolouring = false;
};
