#pragma once

#include "objects/Tool.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class AlignButtons;
class HintLabel;
class NumberField;
class QLabel;
class StampStore;
class Stepper;
class ToolSettings;
class ValueSlider;

// The second line of the tool deck: the active tool's title, the controls that apply to it (or
// to the objects being edited) in one fixed order, and a one-line hint that gives way when the
// row is too narrow. Every control reads and writes the settings or sends a command; the row
// keeps nothing of its own.
//
// The row is built once. On every change of the settings it recomputes which pieces show and
// what they read, and sets the values without their signals, so a drag, an open popover or the
// typing in a field goes on undisturbed.
class ToolOptions : public QWidget {
    Q_OBJECT

public:
    ToolOptions(ToolSettings &settings, StampStore &store, QWidget *parent = nullptr);
    // Stops following the settings first: a field losing the focus as the window goes
    // commits its typing, and the change must not reach a half-destroyed row.
    ~ToolOptions() override;

    // The slider range of a tool's size.
    static std::pair<double, double> sizeRange(Tool tool);
    static bool showsSize(const ToolSettings &settings);
    static QString multipleObjectsHint();
    static QString editingHint();

    // Every piece by object name, in row order; and those showing now.
    QStringList pieceNames() const;
    QStringList shownPieces() const;
    QWidget *piece(const QString &name) const;

    QLabel *title() const { return m_title; }
    HintLabel *hint() const { return m_hint; }
    ValueSlider *sizeSlider() const { return m_sizeSlider; }
    NumberField *sizeField() const { return m_sizeField; }
    AlignButtons *alignButtons() const { return m_align; }

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Piece {
        QWidget *widget;
        std::function<bool()> shows;
    };
    void build();
    void refresh();
    void colourTitle();
    void add(QWidget *widget, const char *name, std::function<bool()> shows);
    // A label, a slider and its value in a fixed frame.
    QWidget *valueStack(const char *label, double minimum, double maximum, int sliderWidth, int valueWidth,
                        const char *name, std::function<void(double)> write, std::function<void()> &refresher,
                        std::function<double()> read, std::function<QString(double)> text);

    ToolSettings &m_settings;
    StampStore &m_store;
    QList<Piece> m_pieces;
    QList<std::function<void()>> m_refreshers;
    QLabel *m_title = nullptr;
    HintLabel *m_hint = nullptr;
    ValueSlider *m_sizeSlider = nullptr;
    NumberField *m_sizeField = nullptr;
    QLabel *m_sizeLabel = nullptr;
    Stepper *m_markerStepper = nullptr;
    QLabel *m_markerLabel = nullptr;
    AlignButtons *m_align = nullptr;
};
