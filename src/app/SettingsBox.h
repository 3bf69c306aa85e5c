#pragma once

#include <QWidget>

class QVBoxLayout;

// One section of the Settings window: its title above a rounded box holding its rows.
class SettingsBox : public QWidget {
    Q_OBJECT
public:
    explicit SettingsBox(const QString &title, QWidget *parent = nullptr);

    // Adds a row to the box, `indent` points in from its leading edge.
    void addRow(QWidget *row, int indent = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_box;
    QVBoxLayout *m_rows;
};
