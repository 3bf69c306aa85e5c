#pragma once

#include "controls/NumberField.h"
#include "export/BatchConverter.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class BatchSection;
class ColorWell;
class ElidedLabel;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTimer;
class ValueSlider;

// The content of the Batch Convert window: the five cards, the progress part and the footer,
// bound to one converter. Every change of the converter is shown; every control writes the
// converter directly.
class BatchView : public QWidget {
    Q_OBJECT

public:
    BatchView(std::shared_ptr<BatchConverter> batch, std::function<void()> close, QWidget *parent = nullptr);
    ~BatchView() override;

    const std::shared_ptr<BatchConverter> &batch() const { return m_batch; }

    // The two panels: the pictures to convert, the destination folder.
    void chooseInputs();
    void chooseOutput();
    // The line under the progress bar for the converter's state.
    static QString progressText(const BatchConverter &batch);
    // Opens the destination in the file manager.
    static void showInFinder(const QUrl &output);

    // The controls, for tests and screenshots.
    struct Controls {
        QLabel *count;
        QPushButton *choose;
        QComboBox *type;
        QLabel *qualityTitle;
        ValueSlider *quality;
        QLabel *qualityText;
        QCheckBox *transparent;
        QWidget *colorRow;
        ColorWell *color;
        QComboBox *sizing;
        NumberField *percent;
        QLabel *percentUnit;
        NumberField *longest;
        QLabel *longestUnit;
        BatchSection *metadataSection;
        QComboBox *metadata;
        ElidedLabel *destination;
        QPushButton *change;
        QScrollArea *scroll;  // the cards and the progress part, above the footer
        QWidget *sections;
        QWidget *progress;
        QProgressBar *bar;
        QLabel *progressLine;
        QPlainTextEdit *problems;
        QPushButton *showInFinder;
        QPushButton *stop;
        QPushButton *close;
        QPushButton *convert;
    };
    const Controls &controls() const { return m_controls; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void connectConverter();
    void showFormat();
    void showSizing();
    void showList();
    void showProgress();
    void showProblems();
    void showFooter();
    // The run's progress and problem lines: shown now, or within a tenth of a second.
    void flushProgress();
    void scheduleProgress();
    void applyColours();
    void convert();
    // Holds the scrolling part to what the screen's visible frame leaves for it.
    void fitToScreen();
    int heightLimit() const;
    void setOptions(const std::function<void(ExportOptions &)> &change);

    std::shared_ptr<BatchConverter> m_batch;
    std::function<void()> m_close;
    Controls m_controls{};
    QShortcut *m_stopKey = nullptr;
    QShortcut *m_closeKey = nullptr;
    QShortcut *m_returnKey = nullptr;
    QShortcut *m_enterKey = nullptr;
    bool m_colouring = false;
    bool m_fitPending = false;
    int m_progressPhase = 0;  // 0 idle, 1 running, 2 finished: what the view last scrolled for
    bool m_followEnd = false;  // the scrolling part keeps its end (the run's progress) in view
    QTimer *m_progressTimer = nullptr;
    QStringList m_pendingProblems;  // lines come, not yet shown
    QBoxLayout *m_outer = nullptr;
    QBoxLayout *m_footer = nullptr;
};
