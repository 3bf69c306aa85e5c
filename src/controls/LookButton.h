#pragma once

#include <QAbstractButton>
#include <QPointer>

class Popover;
class ToolSettings;

// "Look" in the tool options: lit in the accent colour while new objects get a look (a shadow,
// or a back fill for a tool that takes one); a click opens the look card below it, a second
// click closes it.
class LookButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LookButton(ToolSettings &settings, QWidget *parent = nullptr);

    // A shadow, or a back fill the active kind takes.
    static bool lookInForce(const ToolSettings &settings);
    bool isLit() const { return m_lit; }
    QString symbol() const;
    Popover *popover() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void toggleCard();

    ToolSettings &m_settings;
    bool m_lit = false;
    QPointer<Popover> m_popover;
};
