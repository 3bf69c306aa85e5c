#pragma once

#include "export/ExportState.h"
#include "platform/codec/ExportOptions.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ColorWell;
class InfoCard;
class NumberField;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class ValueSlider;

// The Export / Convert sheet: format, size, transparency and metadata of an exported copy, with
// the state's live size estimate in the footer. It keeps nothing of its own: it shows the state
// whenever the state announces a change and writes only through the state's operations. Cancel
// (Escape) and Export… (Return, keypad Enter) hand control back through the two callbacks.
class ExportSheet : public QWidget {
    Q_OBJECT

public:
    explicit ExportSheet(ExportState *state, QWidget *parent = nullptr);

    ExportState *state() const { return m_state; }

    std::function<void()> onCancel;
    std::function<void(const ExportOptions &options)> onExport;

    // Cancel and Export…, as their buttons and keys do.
    void cancel();
    // Commits a size field being typed in first, so the export has what the field shows.
    void exportNow();

    // Makes the editor window's export command show this sheet as a sheet of the window, and
    // Export… go on to the save panel: the application's start, and tests.
    static void install();

    static constexpr int width = 430;
    static constexpr int padding = 20;
    static constexpr int spacing = 14;

    // The controls, for tests and screenshots.
    QLabel *titleLabel() const { return m_title; }
    QComboBox *typeMenu() const { return m_types; }
    QWidget *qualityRow() const { return m_qualityRow; }
    ValueSlider *qualitySlider() const { return m_quality; }
    QLabel *qualityText() const { return m_qualityText; }
    QCheckBox *framesBox() const { return m_frames; }
    QLabel *framesNote() const { return m_framesNote; }
    NumberField *widthField() const { return m_width; }
    NumberField *heightField() const { return m_height; }
    NumberField *percentField() const { return m_percent; }
    QToolButton *scaleButton() const { return m_scale; }
    QCheckBox *keepProportionsBox() const { return m_keepRatio; }
    QComboBox *smoothMenu() const { return m_smooth; }
    QCheckBox *keepTransparencyBox() const { return m_transparent; }
    QWidget *backgroundRow() const { return m_backgroundRow; }
    ColorWell *backgroundWell() const { return m_background; }
    QComboBox *metadataMenu() const { return m_metadata; }
    QLabel *metadataNote() const { return m_metadataNote; }
    QLabel *footerText() const { return m_footer; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *exportButton() const { return m_export; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildFormatCard(InfoCard *card);
    void buildSizeCard(InfoCard *card);
    void buildTransparencyCard(InfoCard *card);
    void buildMetadataCard(InfoCard *card);
    void buildFooter();
    void showState();
    void showEstimate();
    void tint();

    QPointer<ExportState> m_state;
    QLabel *m_title = nullptr;
    QComboBox *m_types = nullptr;
    QWidget *m_qualityRow = nullptr;
    ValueSlider *m_quality = nullptr;
    QLabel *m_qualityText = nullptr;
    QCheckBox *m_frames = nullptr;
    QLabel *m_framesNote = nullptr;
    NumberField *m_width = nullptr;
    NumberField *m_height = nullptr;
    NumberField *m_percent = nullptr;
    QToolButton *m_scale = nullptr;
    QCheckBox *m_keepRatio = nullptr;
    QComboBox *m_smooth = nullptr;
    QCheckBox *m_transparent = nullptr;
    QWidget *m_backgroundRow = nullptr;
    ColorWell *m_background = nullptr;
    QComboBox *m_metadata = nullptr;
    QLabel *m_metadataNote = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_export = nullptr;
    QList<QLabel *> m_secondaryLabels;
    bool m_tinting = false;
};
