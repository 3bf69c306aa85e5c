#pragma once

#include <QString>
#include <QWidget>

class QLayout;

// One card of the Batch Convert window: its title in the accent colour over its content, on
// the shared card look.
class BatchSection : public QWidget {
public:
    BatchSection(const QString &title, QLayout *content, QWidget *parent = nullptr);

    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeContent();

    QString m_title;
};
