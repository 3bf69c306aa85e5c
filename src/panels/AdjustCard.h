#pragma once

#include "panels/EditorActions.h"

#include <QList>
#include <QWidget>

#include <vector>

class CanvasModel;
class EditorStatus;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QShortcut;
class QVBoxLayout;
class SegmentedControl;
class ToolSettings;
class ValueSlider;

// The floating card through which one filter or colour adjustment is tuned while the canvas
// previews it: the kind picker, one slider per setting, the scope, the selection switch and
// Reset, Cancel and Apply. It reaches the window only through its adjust closure: every change
// previews, Apply finishes with the adjustment, Cancel finishes with none. The window makes one
// each time adjusting starts and deletes it when adjusting ends, so its values start afresh.
class AdjustCard : public QWidget {
    Q_OBJECT

public:
    AdjustCard(EditorStatus &status, CanvasModel &model, ToolSettings &settings, EditorActions::AdjustAction adjust,
               QWidget *parent = nullptr);

    // The kind the status shows with the card's values when they fit it, else its initial
    // values, and the two shared scope settings.
    Adjustment currentAdjustment() const;
    const std::vector<double> &values() const { return m_values; }

    // "6px", "128", "20°".
    static QString valueText(double value, const QString &unit);

    QComboBox *kindPicker() const { return m_kindPicker; }
    // One per shown slider row, in the kind's order.
    const QList<ValueSlider *> &sliders() const { return m_sliders; }
    const QList<QLabel *> &valueLabels() const { return m_valueLabels; }
    const QList<QLabel *> &sliderTitles() const { return m_sliderTitles; }
    QLabel *noSettingsNote() const { return m_note; }
    SegmentedControl *scopePicker() const { return m_scope; }
    QCheckBox *selectionBox() const { return m_selectionBox; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *applyButton() const { return m_apply; }

    static constexpr int cardWidth = 380;
    static constexpr int radius = 14;
    static constexpr int padding = 14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void kindChanged();
    void rebuildSliders();
    void writeSlider(int index, double value);
    void reset();
    void preview();
    void cancel();
    void applyNow();
    void followModel();
    void followSettings();
    void refreshButtons();
    void refreshValueTexts();

    EditorStatus &m_status;
    CanvasModel &m_model;
    ToolSettings &m_settings;
    EditorActions::AdjustAction m_adjust;
    Adjustment::Kind m_kind;
    std::vector<double> m_values;

    QComboBox *m_kindPicker;
    QVBoxLayout *m_sliderRows;
    QList<QWidget *> m_rowWidgets;
    QList<ValueSlider *> m_sliders;
    QList<QLabel *> m_valueLabels;
    QList<QLabel *> m_sliderTitles;
    QLabel *m_note;
    SegmentedControl *m_scope;
    QCheckBox *m_selectionBox;
    QPushButton *m_reset;
    QPushButton *m_cancel;
    QPushButton *m_apply;
};
