#pragma once

#include <QLineEdit>

#include <functional>
#include <optional>

// A small field for a number of the settings: it shows the stored value as a whole number and
// writes the number typed when its text is committed: Return, Tab or Shift+Tab (which then move
// on to the window's next or previous number field), the focus leaving it, or a click anywhere
// else in its window. Up and Down step the value by one (with Shift by ten). Text that is no
// number, or a number `accepts` refuses, writes nothing; either way the field then shows the
// stored value; a field left untouched writes nothing. While the user types, a refresh leaves
// the typing alone.
//
// Numbers are read and shown in the user's locale: its digits and decimal sign, without group
// separators when shown, with them accepted when typed ("1.500" is fifteen hundred in German);
// text the locale cannot read is tried in the C form.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    NumberField(std::function<double()> read, std::function<void(double)> write, int width,
                QWidget *parent = nullptr);
    ~NumberField() override;

    // Which typed numbers are written; every finite number unless set.
    void setAccepts(std::function<bool(double)> accepts) { m_accepts = std::move(accepts); }
    // Shows the stored value, unless the user is typing in the field.
    void refresh();
    // The text of a value: whole numbers, rounded halves away from zero, in the locale's digits.
    static QString valueText(double value);
    // A value label's text: the whole number toward zero ("%lld" of the value cut to an integer).
    static QString truncatedText(double value);
    // A typed number: the user's locale's form (groups allowed), else the C form; none for
    // anything else.
    static std::optional<double> parse(const QString &text);
    // Writes the typed number now, as Return or a focus loss would (a window's own Return
    // shortcut keeps the key from the field).
    void commit();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes the value (typed or stored) moved by `delta`.
    void step(int delta);
    // The window's next (or previous) shown and enabled number field, in focus order.
    NumberField *neighbour(bool next) const;
    void watchClicks(bool on);

    std::function<double()> m_read;
    std::function<void(double)> m_write;
    std::function<bool(double)> m_accepts;
    bool m_watching = false;
};
