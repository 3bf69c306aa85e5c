#pragma once

#include <QLineEdit>

#include <functional>

// A small field for a number of the settings: it shows the stored value as a whole number and
// writes the number typed when its text is committed (Return or focus loss). Text that is no
// number, or a number `accepts` refuses, writes nothing; either way the field then shows the
// stored value; a field left untouched writes nothing. While the user types, a refresh leaves
// the typing alone.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    NumberField(std::function<double()> read, std::function<void(double)> write, int width,
                QWidget *parent = nullptr);

    // Which typed numbers are written; every finite number unless set.
    void setAccepts(std::function<bool(double)> accepts) { m_accepts = std::move(accepts); }
    // Shows the stored value, unless the user is typing in the field.
    void refresh();
    // The text of a value: whole numbers, rounded halves away from zero.
    static QString valueText(double value);
    // A value label's text: the whole number toward zero ("%lld" of the value cut to an integer).
    static QString truncatedText(double value);
    // A typed number: the C locale's form or the user's; none for anything else.
    static std::optional<double> parse(const QString &text);
    // Writes the typed number now, as Return or a focus loss would (a window's own Return
    // shortcut keeps the key from the field).
    void commit();

private:

    std::function<double()> m_read;
    std::function<void(double)> m_write;
    std::function<bool(double)> m_accepts;
};
