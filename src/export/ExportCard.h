#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// One card of the export sheet: its title in the accent colour, then its rows, 8 apart, with
// 12 of padding, on the card look with a corner radius of 12.
class ExportCard : public QWidget {
    Q_OBJECT

public:
    explicit ExportCard(const QString &title, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // Where the rows go, under the title.
    QVBoxLayout *rows() const { return m_rows; }

    static constexpr int radius = 12;
    static constexpr int padding = 12;
    static constexpr int spacing = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void recolour();

    QLabel *m_title;
    QVBoxLayout *m_rows;
};
