#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One card of the Info tab: its title in the accent colour, then its lines, on the card look
// with a 12-point corner radius.
class InfoCard : public QWidget {
    Q_OBJECT

public:
    explicit InfoCard(const QString &title, QWidget *parent = nullptr);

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
