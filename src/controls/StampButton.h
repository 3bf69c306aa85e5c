#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>

class Popover;
class StampStore;
class ToolSettings;

// The stamp tool's choice in the tool options: the current stamp with a small chevron; a click
// opens the stamp picker below it, a second click closes it.
class StampButton : public QAbstractButton {
    Q_OBJECT

public:
    StampButton(ToolSettings &settings, StampStore &store, QWidget *parent = nullptr);

    Popover *popover() const;
    // The stamp image shown (at 18 points and the last painted ratio).
    const QImage &shownImage() const { return m_image; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void togglePicker();

    ToolSettings &m_settings;
    StampStore &m_store;
    QPointer<Popover> m_popover;
    QImage m_image;
};
