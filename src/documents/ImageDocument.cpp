#include "documents/ImageDocument.h"

#include "documents/DocumentController.h"
#include "documents/EditorWindowControllerBase.h"
#include "documents/PanelFallbacks.h"
#include "documents/Recovery.h"
#include "files/AudiovisualTypes.h"
#include "files/KVPFile.h"
#include "files/PictureBudget.h"
#include "files/MetadataStore.h"
#include "files/PictureFile.h"
#include "files/PicturePrefetch.h"
#include "files/QuickCopy.h"
#include "model/CanvasLimits.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/StartupMarks.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace {

// Built on first use and returned by reference, so setWindowControllerMaker can exchange the maker
// in place whenever it is called.
ImageDocument::WindowControllerMaker &controllerMaker()
{
    static ImageDocument::WindowControllerMaker maker;
    return maker;
}

Error blankSizeError()
{
    return Error::make(ErrorCode::unsupported, QStringLiteral("A new picture of that size can’t be made."));
}

} // namespace

QString ImageDocument::incompleteNote()
{
    return QStringLiteral("Part of this picture is missing.");
}

QString ImageDocument::editModeNote()
{
    return QStringLiteral("Edit mode \u00B7 the wheel now zooms");
}

ImageDocument::WindowControllerMaker ImageDocument::setWindowControllerMaker(WindowControllerMaker maker)
{
    // The previous maker goes back to the caller, who can use it to restore the earlier state.
    return std::exchange(controllerMaker(), std::move(maker));
}

Result<std::unique_ptr<Document>> ImageDocument::makeDocument()
{
    Result<std::unique_ptr<ImageDocument>> made = make();
    if (!made)
        return std::unexpected(made.error());
    return std::unique_ptr<Document>(std::move(*made));
}

Result<std::unique_ptr<ImageDocument>> ImageDocument::make()
{
    std::unique_ptr<CanvasModel> canvas;
    // The exchange empties nextImage, so one image seeds one document. The blank size and
    // background are left as they are and serve later documents too.
    if (nextImage) {
        const QImage image = *std::exchange(nextImage, std::nullopt);
        canvas = std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({TimedImage{image, 0.1}}, 0));
    } else {
        const double w = nextBlankSize.width();
        const double h = nextBlankSize.height();
        // NaN has to be caught here: std::max(1.0, NaN) gives 1.0, so it would otherwise pass as a
        // side of one pixel.
        if (!std::isfinite(w) || !std::isfinite(h))
            return fail(blankSizeError());
        // Whole pixels by truncation, at least one, and no larger than a canvas may be.
        const double width = std::max(1.0, std::trunc(w));
        // A size of 800.9 by 0.4 becomes 800 by 1. The sides stay doubles until they are known to
        // be within maxSide, because converting a double that does not fit an integer type is
        // undefined.
        const double height = std::max(1.0, std::trunc(h));
        if (width > CanvasLimits::maxSide || height > CanvasLimits::maxSide ||
            !CanvasLimits::allowsCanvas(qint64(width), qint64(height)))
            return fail(blankSizeError());
        canvas = CanvasModel::blank(int(width), int(height), nextBackground);
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<ImageDocument> document(new ImageDocument(std::move(canvas)));
    // The first-blank mark is used up by this document, while nextSaveFolder stays set for the
    // next. A blank size refused above returns before this line and leaves the mark in place.
    document->isFirstBlank = std::exchange(nextIsFirstBlank, false);
    document->saveFolder = nextSaveFolder;
    return document;
}

// The metadata store is a QObject child of the document, which deletes it; m_metadata is a plain
// pointer for that reason.
ImageDocument::ImageDocument(std::unique_ptr<CanvasModel> canvas)
    : recoveryID(QUuid::createUuid()), panelType(PictureType::png()), m_canvas(std::move(canvas)),
      m_metadata(new MetadataStore(std::nullopt, {}, this))
{
    undoManager()->setLevelsOfUndo(60);
    // Metadata and canvas share one undo manager, so edits to both are undone in the order they
    // were made.
    m_metadata->undoManager = undoManager();
    adopt(*m_canvas);
}

struct ImageDocument::BeforeLook {
    std::unique_ptr<CanvasModel> canvas;
    QUrl fileURL;
    QString fileType;
    std::optional<QDateTime> modified;
    std::optional<QString> displayName;
    std::optional<ImageMetadata> metadata;
    QList<PictureFact> facts;
    qint64 skippedPages = 0;
    bool incomplete = false;
    std::optional<VideoSource> video;
    std::optional<PhotoRef> photo;
};

ImageDocument::~ImageDocument()
{
    // Waiting callers hear that they are dropped while the windows and the canvas still exist.
    // After close() this finds nothing of what close() already dropped, as endLayerWait empties
    // the list.
    endLayerWait(false);
    // The windows' views read the canvas model: they go before it does.
    qDeleteAll(QList(windowControllers()));
}

// A model that becomes m_canvas has to pass through here, as the constructor and replaceCanvas see
// to; without it the model would lack the document's undo manager and the placement settings.
void ImageDocument::adopt(CanvasModel &model)
{
    model.undoManager = undoManager();
    // The model reads no settings itself.
    model.placementSettings = [] {
        // Read at each call, not captured, so a changed tool setting applies to the next placement
        // without adopting the model again.
        const ToolSettings *settings = ToolSettings::shared();
        return CanvasModel::PlacementSettings{settings->addsOnNewLayer(), settings->toolSerial()};
    };
}

// MARK: reading

bool ImageDocument::wantsQuickCopy(const DecodedPicture &picture)
{
    if (picture.frames.size() != 1 || !picture.isJPEG)
        return false;
    const QImage &image = picture.frames.first().image;
    // Widened to 64 bits before multiplying, since the product of two int sides can overflow. 2000
    // by 2000 is 4,000,000 and qualifies; 2000 by 1999 is 3,998,000 and does not.
    return qint64(image.width()) * image.height() > 3999999;
}

// A video is recognised by the suffix of its local path, not by `type`. On the photo and video
// road `type` goes unused, and load takes the type from the opened picture.
Result<void> ImageDocument::readFromURL(const QUrl &url, const QString &type)
{
    // Photos and videos are not read as bytes: the picture-file reader opens a photo from its
    // library and a video as its poster with the source the window plays, by whatever road
    // the URL came (open panel, recent files, a drop).
    const bool playable = url.isLocalFile() && isPlayableVideoType(contentTypeForExtension(QFileInfo(url.path()).suffix()));
    if (PhotoRef::fromUrl(url) || playable) {
        Result<PictureFile> picture = PictureFile::open(url);
        if (!picture)
            return fail(picture.error());
        load(*picture);
        return {};
    }
    return Document::readFromURL(url, type);
}

Result<void> ImageDocument::readFromData(const QByteArray &data, const QString &type)
{
    return read(data, type);
}

// Runs the two halves of a background read back to back on the calling thread, without a first
// look.
Result<void> ImageDocument::read(const QByteArray &data, const QString &type)
{
    Result<DecodedRead> decoded = decodeRead(data, type);
    if (!decoded)
        return fail(decoded.error());
    installRead(std::move(*decoded));
    return {};
}

Result<ImageDocument::DecodedRead> ImageDocument::decodeRead(const QByteArray &data, const QString &type,
                                                             const FirstLook &firstLook)
{
    DecodedRead read;
    // A layer package returns early: it has no quick copy, and skippedPages and incomplete keep
    // their defaults.
    if (type == PictureType::layerPackage()) {
        Result<KVPFile::Contents> contents = KVPFile::read(data);
        if (!contents)
            return fail(KVPFile::openingError(contents.error()));
        read.snapshot = std::move(contents->snapshot);
        read.metadata = std::move(contents->metadata);
        read.facts = PictureFile::packageFacts(data.size());
        return read;
    }
    KOLVANE_STARTUP_MARK_ONCE("first picture read, decoding");
    // The file the program was started with may have been decoded while it started.
    std::optional<PicturePrefetch::Prefetched> prefetched = PicturePrefetch::take(data);
    // A large JPEG's quick copy is made beside its full decode.
    const std::shared_ptr<QuickCopy::Beside> beside = prefetched ? prefetched->quickCopy : QuickCopy::requestBeside(data);
    // A picture not decoded ahead shows its quick copy as soon as it is made.
    if (firstLook && beside && !prefetched) {
        // The callback may run after decodeRead has returned, so it captures `beside` to read the
        // copy from, and the byte count instead of the bytes themselves.
        beside->whenDone([beside, firstLook, type, byteCount = qint64(data.size())] {
            std::optional<PendingLook> look = QuickCopy::lookOf(*beside, type, byteCount);
            if (!look)
                return;
            // What is handed over is an installer that receives the document as an argument, so
            // this callback touches no document itself. The cast needs that document to be an
            // ImageDocument.
            firstLook([look = std::move(*look)](Document &document) -> Result<void> {
                static_cast<ImageDocument &>(document).installPending(look);
                return {};
            });
        });
    }
    Result<DecodedPicture> decoded = prefetched ? std::move(prefetched->decoded) : PictureBudget::decode(data);
    KOLVANE_STARTUP_MARK_ONCE("first picture decoded");
    if (!decoded)
        return fail(decoded.error());
    read.quick = wantsQuickCopy(*decoded);
    read.snapshot = CanvasSnapshot::fromImages(decoded->frames, decoded->loopCount,
                                               read.quick ? std::optional<bool>(false) : std::nullopt);
    // wantsQuickCopy has made sure there is exactly one frame, so first() is valid. fullSize is
    // filled only in this branch, the same one that may set lateQuickCopy, which needs it.
    if (read.quick) {
        read.fullSize = decoded->frames.first().image.size();
        // A copy still being made is not waited for: the picture opens without it.
        QuickCopy::Taken copy = QuickCopy::takeBesideIfDone(beside, data, read.fullSize);
        read.quickCopy = std::move(copy.image);
        if (copy.late)
            read.lateQuickCopy = beside;
    }
    read.metadata = std::move(decoded->metadata);
    read.facts = std::move(decoded->facts);
    read.skippedPages = decoded->skippedPages;
    read.incomplete = decoded->incomplete;
    return read;
}

// Builds the new model before changing the document, then sets metadata and facts so that they are
// in place when installCanvas makes the windows' content anew.
void ImageDocument::installRead(DecodedRead read)
{
    CanvasModel::QuickImageProvider provider;
    // A quick picture gets a provider even when its copy is not ready; it then returns a null
    // image, and adoptLateQuickCopy supplies the copy later. Other pictures get an empty provider.
    if (read.quick)
        provider = [copy = std::move(read.quickCopy)] { return copy.value_or(QImage()); };
    auto model = std::make_unique<CanvasModel>(read.snapshot, provider);
    skippedPages = read.skippedPages;
    incomplete = read.incomplete;
    m_metadata->setReading(false);
    m_metadata->setValue(read.metadata);
    m_metadata->setFacts(read.facts);
    installCanvas(std::move(model));
    // Has to follow installCanvas, because adoptLateQuickCopy ties the copy to whatever model
    // m_canvas holds at that moment.
    if (read.lateQuickCopy)
        adoptLateQuickCopy(read.lateQuickCopy, read.fullSize);
    KOLVANE_STARTUP_MARK_ONCE("first canvas installed");
    // Comes last, so what waited for the layer finds the new canvas, metadata and facts.
    endLayerWait(true);
}

// Replaces the canvas for good: unlike showLook, it keeps nothing to go back to. The metadata
// value is emptied until installRead brings the real one and ends the reading state.
void ImageDocument::installPending(const PendingLook &look)
{
    m_metadata->setValue(std::nullopt);
    m_metadata->setFacts(look.facts);
    m_metadata->setReading(true);
    installCanvas(CanvasModel::standIn(look.fullSize, look.quickCopy));
}

bool ImageDocument::hasPendingLayer() const
{
    return m_canvas && m_canvas->layerPending();
}

bool ImageDocument::whenLayerIsThere(std::function<void()> then, std::function<void()> dropped)
{
    // On false neither callback is kept, so the caller has to go ahead by itself.
    if (!hasPendingLayer())
        return false;
    m_layerWaits.push_back({std::move(then), std::move(dropped)});
    return true;
}

// The list is emptied before the first callback runs, so one that queues again adds to a fresh
// list instead of changing the one being walked.
void ImageDocument::endLayerWait(bool there)
{
    // Each runs once; what runs may ask to wait again (the layer is there by then, so it won't).
    for (LayerWait &wait : std::exchange(m_layerWaits, {})) {
        // Either callback may be empty and is then skipped.
        if (there && wait.then)
            wait.then();
        else if (!there && wait.dropped)
            wait.dropped();
    }
}

void ImageDocument::adoptLateQuickCopy(const std::shared_ptr<QuickCopy::Beside> &beside, QSize fullSize)
{
    // The copy may be finished after the document or the model is gone. QPointer turns null in
    // that case, where a captured `this` would dangle.
    const QPointer<ImageDocument> document(this);
    const QPointer<CanvasModel> model(m_canvas.get());
    beside->whenDone([document, model, beside, fullSize] {
        // The checks and the change to the model are made on the main thread, where both objects
        // live, and at the time the copy is applied, not when it was requested.
        Dispatch::toMain([document, model, beside, fullSize] {
            // Only for the picture it was made for, as long as it is unchanged.
            if (!document || !model || document->canvas() != model || document->isDocumentEdited()
                || model->frames.size() != 1)
                return;
            // Without a copy for this size the model stays as it is.
            if (const std::optional<QImage> copy = QuickCopy::copyFor(*beside, fullSize)) {
                model->adoptQuickImage(*copy);
                model->display();
            }
        });
    });
}

Document::BackgroundRead ImageDocument::backgroundReadFromURL(const QUrl &url, const QString &type) const
{
    // With an empty FirstLook, decodeRead skips the early hand-over.
    return backgroundReadWithFirstLook(url, type, {});
}

// Returns work in two stages. The outer function reads and decodes, capturing values and no
// `this`, so it does not depend on the document staying alive; the installer it returns applies
// the result to the document it is given.
Document::BackgroundRead ImageDocument::backgroundReadWithFirstLook(const QUrl &url, const QString &type,
                                                                    FirstLook firstLook) const
{
    if (PhotoRef::fromUrl(url)) {
        return [url]() -> Installer {
            // Held by shared pointer, so copying the installer does not copy the picture. A
            // failure is carried along too and is reported when the installer runs.
            auto picture = std::make_shared<Result<PictureFile>>(PictureFile::open(url));
            return [picture](Document &document) -> Result<void> {
                if (!*picture)
                    return fail(picture->error());
                static_cast<ImageDocument &>(document).load(**picture);
                return {};
            };
        };
    }
    return [url, type, firstLook = std::move(firstLook)]() -> Installer {
        Result<QByteArray> bytes = Document::readFileBytes(url);
        // Even a file that cannot be read yields an installer, so the error reaches the caller by
        // the same road as a decoding error.
        if (!bytes)
            return [error = bytes.error()](Document &) -> Result<void> { return fail(error); };
        auto decoded = std::make_shared<Result<DecodedRead>>(decodeRead(*bytes, type, firstLook));
        return [decoded](Document &document) -> Result<void> {
            if (!*decoded)
                return fail(decoded->error());
            // Moves the read out of the shared result, so an installer can deliver its picture
            // once.
            static_cast<ImageDocument &>(document).installRead(std::move(**decoded));
            return {};
        };
    };
}

// A null model changes nothing: replaceCanvas keeps the current canvas and returns null, so there
// is nothing to delete.
void ImageDocument::installCanvas(std::unique_ptr<CanvasModel> model)
{
    // The windows' old views and connections may still point at the old model this turn.
    if (std::unique_ptr<CanvasModel> old = replaceCanvas(std::move(model)))
        old.release()->deleteLater();
}

std::unique_ptr<CanvasModel> ImageDocument::replaceCanvas(std::unique_ptr<CanvasModel> model)
{
    if (!model)
        return nullptr;
    // The new model is in place before the windows are touched, so that setUpContent finds it
    // through canvas(). The old one is returned, not destroyed, which lets showLook keep it.
    std::unique_ptr<CanvasModel> old = std::exchange(m_canvas, std::move(model));
    adopt(*m_canvas);
    // A loss accepted for the previous picture does not carry over to this one.
    acceptedLoss.reset();
    for (EditorWindowControllerBase *controller : editorControllers()) {
        // Playing and adjusting end before the content they act on is made anew.
        controller->stopPlaying();
        controller->setAdjusting(false);
        controller->setUpContent();
        // The refit waits for a later turn on the main thread; the window may have been closed by
        // then, hence the guarded pointer.
        Dispatch::toMain([guarded = QPointer<EditorWindowControllerBase>(controller)] {
            if (guarded)
                guarded->refitAfterRebuild();
        });
    }
    return old;
}

void ImageDocument::synchronizeTitles()
{
    for (WindowController *controller : windowControllers())
        controller->synchronizeWindowTitleWithDocumentName();
}

void ImageDocument::showLook(const PictureLook &look)
{
    // A pending layer without m_beforeLook means the document itself is still opening, and that
    // read must not be disturbed. Pending with m_beforeLook means an earlier look, which this one
    // may replace.
    if (isDocumentEdited() || (hasPendingLayer() && !m_beforeLook) || look.look.quickCopy.isNull())
        return;
    // Recorded for the first look only. Stepping from A to look B and on to look C still leaves A
    // here, so abandonLook returns to a picture that was really read.
    if (!m_beforeLook) {
        m_beforeLook = std::make_unique<BeforeLook>();
        BeforeLook &before = *m_beforeLook;
        before.fileURL = fileURL();
        before.fileType = fileType();
        before.modified = fileModificationDate();
        if (hasExplicitDisplayName())
            before.displayName = displayName();
        before.metadata = m_metadata->value();
        before.facts = m_metadata->facts();
        before.skippedPages = skippedPages;
        before.incomplete = incomplete;
        before.video = video;
        before.photo = photo;
    }
    skippedPages = 0;
    incomplete = false;
    video.reset();
    photo.reset();
    setFileURL(look.url);
    setFileModificationDate(look.modified);
    setFileType(look.type);
    m_metadata->setValue(std::nullopt);
    m_metadata->setFacts(look.look.facts);
    m_metadata->setReading(true);
    // replaceCanvas is used instead of installCanvas because the returned model may be the one to
    // keep. The undo history is not cleared here, so it is still there if that model comes back.
    std::unique_ptr<CanvasModel> shown = replaceCanvas(CanvasModel::standIn(look.look.fullSize, look.look.quickCopy));
    // The picture from before is kept; an earlier look goes.
    if (!m_beforeLook->canvas)
        m_beforeLook->canvas = std::move(shown);
    else if (shown)
        shown.release()->deleteLater();
    synchronizeTitles();
}

void ImageDocument::abandonLook()
{
    if (!m_beforeLook)
        return;
    // Moved out first, so showsLook() is already false while the calls below restore the state and
    // rebuild the windows.
    const std::unique_ptr<BeforeLook> before = std::move(m_beforeLook);
    skippedPages = before->skippedPages;
    incomplete = before->incomplete;
    video = before->video;
    photo = before->photo;
    setFileURL(before->fileURL);
    if (before->displayName)
        setDisplayName(before->displayName);
    setFileModificationDate(before->modified);
    setFileType(before->fileType);
    // Ends the reading state that showLook began, before the saved metadata and facts go back.
    m_metadata->setReading(false);
    m_metadata->setValue(before->metadata);
    m_metadata->setFacts(before->facts);
    installCanvas(std::move(before->canvas));
    synchronizeTitles();
    // What was asked of the picture that could not be read is not done to this one.
    endLayerWait(false);
}

void ImageDocument::load(const PictureFile &picture)
{
    // A picture still opening keeps its place until its layer is there; a step's look gives
    // way to the picture.
    if (isDocumentEdited() || (hasPendingLayer() && !m_beforeLook))
        return;
    // Remembered now because m_beforeLook is emptied below, while the end of the method still has
    // to know.
    const bool replacesLook = m_beforeLook != nullptr;
    if (replacesLook) {
        m_metadata->setReading(false);
        std::unique_ptr<BeforeLook> before = std::move(m_beforeLook);
        if (before->canvas)
            before->canvas.release()->deleteLater();
        CanvasModel::QuickImageProvider provider;
        if (!picture.small.isNull())
            provider = [small = picture.small] { return small; };
        installCanvas(std::make_unique<CanvasModel>(picture.snapshot, provider));
    } else {
        m_canvas->restore(picture.snapshot, picture.small);
    }
    // Follows the canvas change, so a late copy is tied to the model that now holds this picture.
    if (picture.small.isNull() && picture.lateSmall)
        adoptLateQuickCopy(picture.lateSmall, QSize(picture.snapshot.width, picture.snapshot.height));
    skippedPages = picture.skippedPages;
    incomplete = picture.incomplete;
    // The loss and transparency choices belonged to the previous picture and start afresh.
    acceptedLoss.reset();
    keepTransparency = true;
    m_metadata->setValue(picture.metadata);
    m_metadata->setFacts(picture.facts);
    video = picture.video;

    // A video takes precedence: its URL is not tried as a photo, so video and photo are not both
    // set.
    std::optional<PhotoRef> reference = video ? std::nullopt : PhotoRef::fromUrl(picture.url);
    if (video || reference) {
        // Photos and videos have no file URL, which keeps them off the plain save into a file;
        // sourceURL falls back to the photo's or the video's own URL.
        setFileURL({});
        photo = reference;
        // The title comes first, then the file name without its extension: a path ending in
        // beach.mov with no title shows as "beach". If both are empty, no explicit name is set.
        QString name = picture.title.value_or(QString());
        if (name.isEmpty())
            name = removingPathExtension(QFileInfo(picture.url.path()).fileName());
        setDisplayName(name.isEmpty() ? std::nullopt : std::optional(name));
        setFileModificationDate(std::nullopt);
    } else {
        photo.reset();
        setFileURL(picture.url);
        setFileModificationDate(picture.modified);
    }
    setFileType(picture.type);

    // The recorded steps belong to the previous picture and would not fit this one.
    undoManager()->removeAllActions();
    // Besides marking the document unedited, this raises editSerial, so work that noted the serial
    // earlier can tell that the picture has changed.
    updateChangeCount({ChangeKind::cleared});
    synchronizeTitles();
    // Callbacks can only be waiting when a look was replaced, as a document still opening returned
    // at the top. They run last, so a waiting save sees the new URL, type and change count.
    if (replacesLook)
        endLayerWait(true);
}

std::optional<QUrl> ImageDocument::sourceURL() const
{
    if (!fileURL().isEmpty())
        return fileURL();
    if (photo)
        return photo->url();
    if (video)
        return video->url;
    return std::nullopt;
}

QList<EditorWindowControllerBase *> ImageDocument::editorControllers() const
{
    QList<EditorWindowControllerBase *> list;
    for (WindowController *controller : windowControllers())
        if (auto *editor = qobject_cast<EditorWindowControllerBase *>(controller))
            list << editor;
    return list;
}

// MARK: edits, windows, closing

void ImageDocument::updateChangeCount(ChangeType change)
{
    // Selection-only steps never count.
    if (change.discardable)
        return;
    // The base class counts first, so isDocumentEdited() below already reflects this change.
    Document::updateChangeCount(change);
    // Clearing and undoing count as well: the serial marks that something changed, not how many
    // edits are outstanding.
    ++editSerial;
    if (isDocumentEdited()) {
        // Only windows still viewing are switched and given the note, so further edits do not show
        // it again.
        for (EditorWindowControllerBase *controller : editorControllers())
            if (controller->isViewing()) {
                controller->setViewerMode(false);
                controller->setNote(editModeNote());
            }
    } else {
        // Once the document is unedited, whatever change led there, its recovery copy has no
        // further use.
        Recovery::shared()->forget(recoveryID);
    }
}

void ImageDocument::close()
{
    // A second call must not repeat the steps below.
    if (isClosed())
        return;
    Recovery::shared()->forget(recoveryID);
    // Saves still waiting for the layer are dropped before the base class closes the document.
    endLayerWait(false);
    Document::close();
}

void ImageDocument::closeIfUnedited()
{
    if (!isDocumentEdited())
        close();
}

void ImageDocument::makeWindowControllers()
{
    // Either an empty maker or one that returns null leaves the document without a window, which
    // is allowed.
    if (const WindowControllerMaker &maker = controllerMaker())
        if (EditorWindowControllerBase *controller = maker(this))
            addWindowController(controller);
    // A document without a source is itself blank or untitled and must not push out another one.
    if (!sourceURL())
        return;
    // The blank picture of the launch gives way to the first real one, unless drawn on.
    DocumentController *controller = DocumentController::shared();
    if (!controller)
        return;
    for (Document *document : controller->documents()) {
        auto *image = qobject_cast<ImageDocument *>(document);
        if (!image || image == this || !image->isFirstBlank || !image->fileURL().isEmpty() || image->isDocumentEdited())
            continue;
        // Closing is put off to a later turn, so the list is not changed while it is walked. By
        // then the blank picture may be gone or drawn on, which is why closeIfUnedited looks at
        // its edits again.
        Dispatch::toMain([guarded = QPointer<ImageDocument>(image)] {
            if (guarded)
                guarded->closeIfUnedited();
        });
    }
}

std::optional<bool> ImageDocument::validateUserInterfaceItem(const QAction *action) const
{
    // Neither a video nor a picture still opening has pixels to write.
    if ((video || hasPendingLayer()) && action) {
        static const QStringList saving{QStringLiteral("saveDocument"),   QStringLiteral("saveDocumentAs"),
                                        QStringLiteral("saveDocumentTo"), QStringLiteral("duplicateDocument"),
                                        QStringLiteral("revertDocumentToSaved"), QStringLiteral("savePackage")};
        // Actions are matched by objectName, so these strings have to stay in step with the names
        // given to the actions. Other commands, and a null action, get the base class's answer.
        if (saving.contains(action->objectName()))
            return false;
    }
    return Document::validateUserInterfaceItem(action);
}
