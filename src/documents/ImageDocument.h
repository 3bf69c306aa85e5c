#pragma once

#include "documents/Document.h"
#include "files/VideoSource.h"
#include "objects/PhotoRef.h"
#include "platform/codec/PictureDecoder.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class CanvasModel;
class EditorWindowControllerBase;
class MetadataStore;
struct PictureFile;

// The document of one open picture, video or photo: it owns the picture being edited, its
// metadata and undo history, and its editor windows, reads files into a new canvas model, takes
// in other pictures of the folder while untouched, and counts edits for the recovery copies and
// the switch out of viewer mode. Main thread only.
class ImageDocument : public Document {
    Q_OBJECT

public:
    // A new document: one frame of `nextImage` when set (then cleared), else a blank canvas of
    // `nextBlankSize` filled with `nextBackground`. A blank size that is not finite or too large
    // for a canvas fails with a clear error instead of allocating.
    static Result<std::unique_ptr<ImageDocument>> make();
    ~ImageDocument() override;

    // ---- Fields ------------------------------------------------------------------------
    CanvasModel *canvas() const { return m_canvas.get(); }
    MetadataStore *metadata() const { return m_metadata; }
    const QUuid recoveryID;
    qint64 editSerial = 0;
    qint64 skippedPages = 0;
    std::optional<QString> acceptedLoss;
    bool keepTransparency = true;
    QString panelType;
    // The options state of the last prepared save panel, kept alive while the panel runs.
    std::unique_ptr<QObject> panelAccessory;
    std::optional<PhotoRef> photo;
    std::optional<VideoSource> video;
    bool isFirstBlank = false;
    std::optional<QUrl> saveFolder;
    bool closingWithSave = false;
    std::optional<QString> fileTypeForNextPanel;

    // ---- What the next new document starts from (main thread) -------------------------
    static inline std::optional<QImage> nextImage;
    static inline QSizeF nextBlankSize{800, 600};
    static inline std::optional<QColor> nextBackground;
    static inline bool nextIsFirstBlank = false;
    static inline std::optional<QUrl> nextSaveFolder;

    // ---- Reading and content -------------------------------------------------------------
    // Photo URLs are read through the photo library and put in by load.
    Result<void> readFromURL(const QUrl &url, const QString &type) override;
    Result<void> readFromData(const QByteArray &data, const QString &type) override;
    // The whole new model is built first, so an error leaves everything as it was.
    Result<void> read(const QByteArray &data, const QString &type);
    void installCanvas(std::unique_ptr<CanvasModel> model);
    // Takes in another picture while the document is not edited (same model, new snapshot).
    void load(const PictureFile &picture);
    // The file, else the photo's URL, else the video's.
    std::optional<QUrl> sourceURL() const;
    QList<EditorWindowControllerBase *> editorControllers() const;

    // Whether a decoded picture gets a quick copy: one JPEG frame of more than 3,999,999 pixels.
    static bool wantsQuickCopy(const DecodedPicture &picture);

    // ---- Edits, windows and closing ------------------------------------------------------
    void updateChangeCount(ChangeType change) override;
    void close() override;
    void closeIfUnedited();
    void makeWindowControllers() override;
    std::optional<bool> validateUserInterfaceItem(const QAction *action) const override;

    // The editor layer installs how a document gets its window; none makes no window.
    using WindowControllerMaker = std::function<EditorWindowControllerBase *(ImageDocument *document)>;
    static WindowControllerMaker setWindowControllerMaker(WindowControllerMaker maker);

    static QString editModeNote();  // "Edit mode · the wheel now zooms"

private:
    explicit ImageDocument(std::unique_ptr<CanvasModel> canvas);
    void adopt(CanvasModel &model);

    std::unique_ptr<CanvasModel> m_canvas;
    MetadataStore *m_metadata = nullptr;
};
