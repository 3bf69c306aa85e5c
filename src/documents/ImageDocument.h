#pragma once

#include "documents/Document.h"
#include "documents/SavePanelAccessoryBase.h"
#include "files/QuickCopy.h"
#include "files/VideoSource.h"
#include "model/CanvasSnapshot.h"
#include "platform/codec/ImageMetadata.h"
#include "objects/PhotoRef.h"
#include "platform/codec/PictureDecoder.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CanvasModel;
class DefaultsStore;
class EditorWindowControllerBase;
class MetadataStore;
struct PictureFile;
struct PictureLook;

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
    // The same as a plain document: the document controller's maker.
    static Result<std::unique_ptr<Document>> makeDocument();
    ~ImageDocument() override;

    // ---- Fields ------------------------------------------------------------------------
    CanvasModel *canvas() const { return m_canvas.get(); }
    MetadataStore *metadata() const { return m_metadata; }
    const QUuid recoveryID;
    qint64 editSerial = 0;
    qint64 skippedPages = 0;
    bool incomplete = false;  // the file broke off inside the picture shown: part of it is missing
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
    // The read of a file in two halves: on a worker its bytes and decoded picture, then on the
    // main thread the new model made of them (photo URLs: the photo, put in by load).
    BackgroundRead backgroundReadFromURL(const QUrl &url, const QString &type) const override;
    // The same read, whose first look is a large JPEG's quick copy: handed over as soon as it
    // is made beside the full decode, it puts the document in its pending state (installPending).
    BackgroundRead backgroundReadWithFirstLook(const QUrl &url, const QString &type, FirstLook firstLook) const override;

    // What the bytes of a file of that type make, decoded on any thread; touches no document.
    // A large JPEG's quick copy comes with it when made in time, else later (lateQuickCopy).
    struct DecodedRead {
        CanvasSnapshot snapshot;
        bool quick = false;  // the picture is shown from its quick copy while its layer loads
        std::optional<QImage> quickCopy;
        std::shared_ptr<QuickCopy::Beside> lateQuickCopy;
        QSize fullSize;
        std::optional<ImageMetadata> metadata;
        QList<PictureFact> facts;
        qint64 skippedPages = 0;
        bool incomplete = false;
    };
    // With `firstLook`, a quick copy made beside the full decode goes to it (PendingLook)
    // before the decode ends.
    static Result<DecodedRead> decodeRead(const QByteArray &data, const QString &type, const FirstLook &firstLook = {});
    // A picture whose layer is still being read: its quick copy, its full upright size and the
    // facts its header gives.
    using PendingLook = QuickCopy::Look;
    // Shows the quick copy over a canvas of the full size (CanvasModel::standIn) until the read's
    // end brings the layer (installRead). Meanwhile the layer is pending: the commands that read
    // the pixels are off, the Info tab shows the header's facts and takes no edits, and saves
    // wait for the layer (whenLayerIsThere).
    void installPending(const PendingLook &look);
    // The picture shown is a stand-in for the layer still being read.
    bool hasPendingLayer() const;
    // While the layer is pending, `then` waits for it and runs once it is there, or `dropped`
    // runs when the document closes first (true); else nothing waits (false).
    bool whenLayerIsThere(std::function<void()> then, std::function<void()> dropped);
    // The viewer's step to a picture still being read: its first look (PictureFile::LookSink)
    // becomes the pending layer as an open's does, under the file's name and type, and the
    // picture shown before is kept aside. The step's picture then takes its place (load), or,
    // when it cannot be read, the picture from before comes back (abandonLook), and saves that
    // waited are dropped. An edited document, or one still opening, takes no look.
    void showLook(const PictureLook &look);
    void abandonLook();
    // The pending layer is a step's look, which a further step may replace.
    bool showsLook() const { return m_beforeLook != nullptr; }
    // The decoded picture becomes the document's: a new model, its metadata and facts.
    void installRead(DecodedRead read);
    void installCanvas(std::unique_ptr<CanvasModel> model);
    // Takes in another picture while the document is not edited (same model, new snapshot;
    // a new model in place of a step's look).
    void load(const PictureFile &picture);
    // The file, else the photo's URL, else the video's.
    std::optional<QUrl> sourceURL() const;
    QList<EditorWindowControllerBase *> editorControllers() const;

    // Whether a decoded picture gets a quick copy: one JPEG frame of more than 3,999,999 pixels.
    static bool wantsQuickCopy(const DecodedPicture &picture);

    // ---- Edits, windows and closing ------------------------------------------------------
    void updateChangeCount(ChangeType change) override;
    void close() override;
    // An edited document without a file (a photo of the library, or untitled) asks its own
    // close question; the others the plain one.
    void canCloseDocument(Completion completion) override;
    void closeIfUnedited();
    void makeWindowControllers() override;
    std::optional<bool> validateUserInterfaceItem(const QAction *action) const override;

    // The editor layer installs how a document gets its window; none makes no window.
    using WindowControllerMaker = std::function<EditorWindowControllerBase *(ImageDocument *document)>;
    static WindowControllerMaker setWindowControllerMaker(WindowControllerMaker maker);

    static QString editModeNote();  // "Edit mode · the wheel now zooms"
    static QString incompleteNote();  // "Part of this picture is missing."

    // ---- Saving (ImageDocumentSaving.cpp) ----------------------------------------------
    // Save: the photo library for a photo, the panel without a file or for a type we do not
    // write, else the see-through, overwrite and loss questions in that order, then the file.
    void saveDocument(Completion completion) override;
    // The panel when one can be made; the Desktop alert when none can.
    void runModalSavePanelForSaveOperation(SaveOperation operation, Completion completion) override;
    bool prepareSavePanel(SavePanel *panel) override;
    bool shouldRunSavePanelWithAccessoryView() const override { return false; }
    // Save As and Save To ask before combining layers, frames or pages.
    void saveToURL(const QUrl &url, const QString &type, SaveOperation operation, SaveCompletion completion) override;
    QString fileTypeFromLastRunSavePanel() const override { return panelType; }
    QStringList writableTypesForSaveOperation(SaveOperation operation) const override;
    QString fileNameExtensionForType(const QString &type, SaveOperation operation) const override;
    // The file's bytes: the floating selection stamped in without an undo step, then the
    // picture encoded with the document's transparency and metadata choices.
    Result<QByteArray> dataOfType(const QString &type) override;
    // The Info tab's facts become those of the file written.
    void didWriteFile(const QByteArray &data, const QString &type) override;

    // What saving as `type` loses ("combine the layers into one picture and …"); none for the
    // layer package or when nothing is lost.
    std::optional<QString> lossDescription(const QString &type);
    // The type the save panel preselects.
    QString defaultSaveType();
    // A file inside a photo library package.
    bool isInPhotosLibrary() const;
    // Whether the picture has see-through pixels; worked out once per picture state.
    bool hasTransparency();

    // The questions: the answer's position, any other answer counting as the last.
    int askSeeThrough(const QString &type);
    int askOverwrite(const QString &type);
    int askLoss(const QString &type, const QString &phrase);
    int askCombine(const QString &type, const QString &phrase);
    // Before saving into the photo: 0 Save to Photos, 1 Save As…, 2 Cancel.
    int askSaveToPhotos();
    // The close question of an edited document without a file: 0 Save, 1 Don’t Save, 2 Cancel.
    int askSaveBeforeClosing();

    // The notes the editor windows show while and after saving into the photo.
    static QString savingToPhotosNote();    // "Saving to Photos…"
    static QString savedToPhotosNote();     // "Saved to Photos · Revert to Original in …"
    static QString notSavedToPhotosNote();  // "Not saved to Photos"

    // Where LMNeverAskOverwrite and LMNeverWarnCombine live: the application's defaults, unless
    // a store was put in their place (tests). Returns the previous one, none for the default.
    static DefaultsStore *setSaveSettings(DefaultsStore *store);
    static DefaultsStore *saveSettings();

    // The export layer installs how the options view is made; none shows no options view.
    static SavePanelAccessoryMaker setSavePanelAccessoryMaker(SavePanelAccessoryMaker maker);

private:
    // Save for a photo of the library: the question (unless the close question's Save started
    // it), then the picture written into the photo; the completion learns whether it was.
    void saveToPhotos(Completion completion);
    // The save-back's answer: the change count cleared only when nothing changed meanwhile
    // (`serial` is editSerial when the save began), the notes, and the completion.
    void finishSaveToPhotos(const std::optional<Error> &error, qint64 serial, const Completion &completion);
    void noteInEditorWindows(const QString &note);
    void saveAfterQuestions(Completion completion);
    explicit ImageDocument(std::unique_ptr<CanvasModel> canvas);
    // Once the late quick copy is made, the model shows it, if it still holds that picture unedited.
    void adoptLateQuickCopy(const std::shared_ptr<QuickCopy::Beside> &beside, QSize fullSize);
    void adopt(CanvasModel &model);
    // What waited for the layer: run (`there`) or dropped.
    void endLayerWait(bool there);
    // Puts `model` in with the windows' content made anew; returns the one it replaced.
    std::unique_ptr<CanvasModel> replaceCanvas(std::unique_ptr<CanvasModel> model);
    void synchronizeTitles();

    std::unique_ptr<CanvasModel> m_canvas;
    MetadataStore *m_metadata = nullptr;
    struct TransparencyMemo {
        const CanvasModel *canvas = nullptr;
        int activeFrame = 0;
        std::vector<qint64> seed;
        bool answer = false;
    };
    std::optional<TransparencyMemo> m_transparency;
    struct LayerWait {
        std::function<void()> then;
        std::function<void()> dropped;
    };
    std::vector<LayerWait> m_layerWaits;
    // The picture shown before a step's look, and what said which file it was.
    struct BeforeLook;
    std::unique_ptr<BeforeLook> m_beforeLook;
};
