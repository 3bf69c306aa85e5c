#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class VideoPlayback;

// What the quick preview shows of its files: the shown one's thumbnail, pixel size, the reason
// it cannot be shown, or its video player. Thumbnails (and a layer package's picture) are made
// on user-initiated workers through the decoder helpers (a preview start's first file's size and
// thumbnail by PreviewPrefetch, from the start on); a worker's answer carries the index it
// was started for (for a video also the player) and is dropped on the main thread when the
// model has moved on or gone. Main thread only.
class PreviewModel : public QObject {
    Q_OBJECT
public:
    static inline const QString notAPicture = QStringLiteral("Not a picture Kolvane can show");
    static inline const QString cannotPlay = QStringLiteral("This video can't be played");

    // A model at the first file, already loading it.
    explicit PreviewModel(QList<QUrl> files, QObject *parent = nullptr);
    ~PreviewModel() override;

    const QList<QUrl> &files() const { return m_files; }
    int index() const { return m_index; }
    // The thumbnail; null while there is none.
    const QImage &image() const { return m_image; }
    // The shown file's pixel width and height (a video's display size; while that is being
    // read, the placeholder the panel is sized for, which the caption leaves out).
    const std::optional<QSizeF> &pixels() const { return m_pixels; }
    const std::optional<QString> &problem() const { return m_problem; }
    // Set while a video is shown.
    VideoPlayback *player() const { return m_player.get(); }

    // Run after the shown content or its size changed (the panel fits itself).
    std::function<void()> onChange;

    std::optional<QUrl> currentURL() const;
    void load();
    void loadVideo(const QUrl &url);
    // Moves by n files; beeps and stays at either end.
    void step(int n);
    // "name · 3 of 5 · 4000 × 3000"; empty without a current file.
    QString caption() const;
    // Pauses, stops and drops the player, if any.
    void dropPlayer();

    // The pixel size the file's headers state, turned as its picture is shown; none when it is
    // no picture we read. The decoder helper reads the file; nothing of it is read here.
    static std::optional<QSizeF> imagePixelSize(const QUrl &url);
    // The picture, upright, its longer side at most maxPixelSize; null when it cannot be made.
    static QImage thumbnail(const QUrl &url, int maxPixelSize);
    // The longest side thumbnails are made at: 480 points at the main screen's pixel ratio.
    static int maximumThumbnailPixels();

Q_SIGNALS:
    void indexChanged();
    void imageChanged();
    void pixelsChanged();
    void problemChanged();
    void playerChanged();

private:
    void setImage(const QImage &image);
    void setPixels(const std::optional<QSizeF> &pixels);
    void setProblem(const std::optional<QString> &problem);
    void setPlayer(std::shared_ptr<VideoPlayback> player);
    void changed();
    void loadPackage(const QUrl &url, int token);
    // The shown video cannot be played: the notice, no player, no size that was never read.
    void failVideo();

    QList<QUrl> m_files;
    int m_index = 0;
    QImage m_image;
    std::optional<QSizeF> m_pixels;
    // False while m_pixels is a video's placeholder.
    bool m_pixelsRead = true;
    std::optional<QString> m_problem;
    std::shared_ptr<VideoPlayback> m_player;
};
