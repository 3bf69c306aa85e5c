#pragma once

#include "model/CanvasSnapshot.h"
#include "platform/Result.h"
#include "platform/codec/ExportOptions.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;

// What one open export sheet edits: the picture as it was when the sheet opened, its metadata
// and the options being chosen, with a live estimate of the file's size. The estimate is the
// real encode of the export, run on a queue of the state's own 0.3 s after the last change;
// a generation counter drops every result but the newest request's. Also owns the sheet's size
// rules. Main thread only; writes nothing outside itself.
class ExportState : public QObject {
    Q_OBJECT

public:
    using Encoder = std::function<Result<QByteArray>(const CanvasSnapshot &, const std::optional<ImageMetadata> &,
                                                     const ExportOptions &)>;

    // The size a typed width or height is held to.
    static constexpr int minimumSide = 1;
    static constexpr int maximumSide = 20000;
    // The quiet period between a change and the encode it asks for.
    static constexpr int estimateDelayMs = 300;

    // `encoder` is the export's own encodeForExport unless given; it runs on the estimate
    // queue and must be safe there. Asks for the first estimate.
    ExportState(CanvasSnapshot snapshot, std::optional<ImageMetadata> metadata, ExportOptions options,
                Encoder encoder = {}, QObject *parent = nullptr);
    // Returns at once: an encode still running finishes unseen on its queue.
    ~ExportState() override;

    // ---- Published -------------------------------------------------------------------------
    // Every assignment, of the whole value or of one field, is announced and asks for an
    // estimate, equal values included.
    const ExportOptions &options() const { return m_options; }
    void setOptions(const ExportOptions &options);
    void setType(const QString &type);
    void setQuality(double quality);
    void setSmooth(bool smooth);
    void setAllFrames(bool allFrames);
    void setTransparent(bool transparent);
    // Stored opaque: see-through areas become a solid colour.
    void setBackground(const QColor &background);
    void setMetadata(MetadataPolicy policy);

    // Whether a width or height also sets the other side in proportion. Asks for no estimate.
    bool keepRatio() const { return m_keepRatio; }
    void setKeepRatio(bool keepRatio);

    // The footer's size text: "…" while an estimate is pending, the byte count as a file size,
    // or "Can't encode".
    const QString &estimated() const { return m_estimated; }
    // The byte count behind the last size text shown; none while pending or after a failure.
    std::optional<qint64> estimatedBytes() const { return m_estimatedBytes; }

    // ---- Constant --------------------------------------------------------------------------
    QSize original() const { return m_original; }
    int frameCount() const { return m_frameCount; }
    bool hasMetadata() const { return m_metadata.has_value(); }
    const CanvasSnapshot &snapshot() const { return m_snapshot; }
    const std::optional<ImageMetadata> &metadata() const { return m_metadata; }
    // The estimate requests made so far; the newest carries this number.
    int generation() const { return m_generation; }
    // The estimate queue's label.
    static QString queueLabel();
    // Waits until no estimate encode runs in the process, at most timeoutMs (negative: for
    // ever); true when none runs. An encode outlives its state, so the program waits here
    // before it ends, while the tables the encoders read still exist.
    static bool waitForRunningEstimates(int timeoutMs = -1);

    // ---- Operations ------------------------------------------------------------------------
    void scheduleEstimate();
    // A typed width (height): clamped to 1…20000, the other side in proportion with keepRatio.
    void setWidth(int width);
    void setHeight(int height);
    // The width shown as a percentage of the original width.
    int percent() const;
    // Both sides scaled from the original, whatever keepRatio says; below 1 % counts as 1 %.
    void setPercent(int percent);

    // The sides the sheet shows: the options' sides, else the original's.
    int shownWidth() const { return m_options.width.value_or(m_original.width()); }
    int shownHeight() const { return m_options.height.value_or(m_original.height()); }

    static const QString pendingText;
    static const QString failedText;

Q_SIGNALS:
    void optionsChanged();
    void keepRatioChanged();
    void estimatedChanged();

private:
    void assign(ExportOptions options);
    // One field of the options, as one assignment.
    template <typename T>
    void setField(T ExportOptions::*field, T value)
    {
        ExportOptions changed = m_options;
        changed.*field = std::move(value);
        assign(std::move(changed));
    }
    void startEncode(int generation);
    void finishEstimate(std::optional<qint64> bytes);
    void setEstimated(const QString &text);

    ExportOptions m_options;
    bool m_keepRatio = true;
    QString m_estimated;
    std::optional<qint64> m_estimatedBytes;
    const QSize m_original;
    const int m_frameCount;
    const CanvasSnapshot m_snapshot;
    const std::optional<ImageMetadata> m_metadata;
    // Shared with the tasks it runs, so that destroying the state never waits for an encode.
    const std::shared_ptr<SerialQueue> m_queue;
    int m_generation = 0;
    const Encoder m_encoder;
};
