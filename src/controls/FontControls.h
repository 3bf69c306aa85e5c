#pragma once

#include <QStringList>
#include <QWidget>

class NumberField;
class QComboBox;
class QToolButton;
class Stepper;
class ToolSettings;

// The font of the text and speech-bubble tools: the family picker, the size as a field and a
// stepper, and the bold and italic toggles. It follows every change of the settings.
class FontControls : public QWidget {
    Q_OBJECT

public:
    explicit FontControls(ToolSettings &settings, QWidget *parent = nullptr);
    // Stops following the settings first: a field losing the focus as the window goes
    // commits its typing, and the change must not reach a half-destroyed row.
    ~FontControls() override;

    // The installed families in the font database's order, read once per process.
    static const QStringList &families();
    // A typed size is kept as typed, except what would make text invisible or undefined.
    static bool isUsableSize(double size);

    QComboBox *familyPicker() const { return m_family; }
    NumberField *sizeField() const { return m_size; }
    Stepper *sizeStepper() const { return m_stepper; }
    QToolButton *boldToggle() const { return m_bold; }
    QToolButton *italicToggle() const { return m_italic; }

private:
    void refresh();

    ToolSettings &m_settings;
    QComboBox *m_family;
    NumberField *m_size;
    Stepper *m_stepper;
    QToolButton *m_bold;
    QToolButton *m_italic;
};
