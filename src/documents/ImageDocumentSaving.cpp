/*
 * Takes a picture from the save command, or from the question on closing, to a written file or
 * back into a Photos library. saveDocument asks in a fixed order (see-through areas, overwriting,
 * lost layers or frames), and the answers lead on to the base Document, to a save panel or to a
 * cancelled save. fileTypeForNextPanel carries an answer over to the next panel, which uses it up,
 * and acceptedLoss keeps a loss already agreed to from being asked about again. The completion is
 * handed along the whole way, because closing waits for its result. dataOfType settles unfinished
 * edits before it encodes the picture.
 */
#include "documents/ImageDocument.h"

#include "documents/EditorWindowControllerBase.h"
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "documents/SavePanel.h"
#include "files/EncodeForExport.h"
#include "files/MetadataStore.h"
#include "files/PhotosLibrary.h"
#include "files/PictureFile.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"

#include <QFileInfo>

namespace {

// Set by the check box of askOverwrite and read in saveDocument, where true skips that question.
const QString neverAskOverwriteKey = QStringLiteral("LMNeverAskOverwrite");
// Shared by askLoss and askCombine: ticking the box in either one silences both.
const QString neverWarnCombineKey = QStringLiteral("LMNeverWarnCombine");

// Returns a reference to the static pointer, so that setSaveSettings can swap it in place. Null
// means that no store is installed and saveSettings falls back to the application's domain.
DefaultsStore *&installedSettings()
{
    static DefaultsStore *store = nullptr;
    return store;
}

// Empty until a maker is installed; prepareSavePanel then limits the panel to a single type
// instead of showing an accessory.
SavePanelAccessoryMaker &accessoryMaker()
{
    static SavePanelAccessoryMaker maker;
    return maker;
}

// The types for which keepTransparency cannot be honoured. saveDocument asks about see-through
// areas for these, and defaultSaveType offers PNG in their place.
bool isFlatWithoutAlpha(const QString &type)
{
    return type == PictureType::jpeg() || type == PictureType::bmp();
}

// Runs the completion once, if there is one.
void tell(const Document::Completion &completion, bool saved)
{
    if (completion)
        completion(saved);
}

// Turns an answer into a valid button index. A box dismissed without a button, or an index out of
// range, counts as the last button, so each alert here must list Cancel last: with three buttons,
// no answer gives 2, which the callers treat as cancelled.
int position(const AlertAnswer &answer, int buttons)
{
    const int last = buttons - 1;
    if (!answer.button || *answer.button < 0 || *answer.button > last)
        return last;
    return *answer.button;
}

// Asks, and stores the check box (as true under `key`) only with the button that it goes with.
int askRemembering(const Alert &alert, int rememberedButton, const QString &key)
{
    const AlertAnswer answer = Prompter::shared().run(alert);
    const int chosen = position(answer, int(alert.buttons.size()));
    if (chosen == rememberedButton && answer.checked)
        (void)ImageDocument::saveSettings()->setValue(key, PlistValue(true));
    return chosen;
}

} // namespace

// Returns the store installed before, so a caller can put it back later. Only the pointer is kept,
// so the store has to outlive its use here; null brings back the application's own domain.
DefaultsStore *ImageDocument::setSaveSettings(DefaultsStore *store)
{
    return std::exchange(installedSettings(), store);
}

DefaultsStore *ImageDocument::saveSettings()
{
    if (DefaultsStore *store = installedSettings())
        return store;
    return DefaultsStore::forDomain(ToolSettings::applicationDomain());
}

SavePanelAccessoryMaker ImageDocument::setSavePanelAccessoryMaker(SavePanelAccessoryMaker maker)
{
    return std::exchange(accessoryMaker(), std::move(maker));
}

// MARK: questions

std::optional<QString> ImageDocument::lossDescription(const QString &type)
{
    // A layer package is the one type that never counts as a loss, not even when pages of the
    // original were skipped.
    if (type == PictureType::layerPackage())
        return std::nullopt;
    // The parts complete a sentence of the form "Saving as … will …", so each starts with a verb.
    // Several layers, two frames and three skipped pages saved as JPEG give "combine the layers
    // into one picture and keep only the current frame and drop 3 further pages of the original
    // file". The finished text is also what acceptedLoss is compared with, so rewording a part
    // makes an accepted loss be asked about again.
    QStringList parts;
    if (m_canvas->hasSeveralLayers())
        parts << QStringLiteral("combine the layers into one picture");
    // GIF and PNG are left out because losing frames is not reported for them; several layers are
    // still reported for both.
    if (m_canvas->frames.size() >= 2 && type != PictureType::gif() && type != PictureType::png())
        parts << QStringLiteral("keep only the current frame");
    if (skippedPages > 0)
        parts << QStringLiteral("drop ") + QString::number(skippedPages) +
                     (skippedPages == 1 ? QStringLiteral(" further page") : QStringLiteral(" further pages")) +
                     QStringLiteral(" of the original file");
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" and "));
}

bool ImageDocument::hasTransparency()
{
    // A floating selection can move without changing the seed: worked out afresh then.
    const bool memoable = !m_canvas->floating;
    // The remembered answer holds only for the same canvas, the same active frame and an equal
    // render seed; a change in one of them leads to a fresh look at the picture.
    const std::vector<qint64> seed = m_canvas->renderSeed();
    if (memoable && m_transparency && m_transparency->canvas == m_canvas.get() &&
        m_transparency->activeFrame == m_canvas->activeFrame() && m_transparency->seed == seed)
        return m_transparency->answer;
    const bool answer = m_canvas->hasTransparency();
    if (memoable)
        m_transparency = TransparencyMemo{m_canvas.get(), m_canvas->activeFrame(), seed, answer};
    else
        m_transparency.reset();
    // With a floating selection the memo has been dropped as well, so an answer from before the
    // selection was lifted cannot come back after it lands.
    return answer;
}

QString ImageDocument::defaultSaveType()
{
    // Later choices win over earlier ones: the document's own writable type, then PNG if that type
    // would lose see-through areas, then fileTypeForNextPanel. Without any of these, several
    // layers give a package, fewer than two frames PNG and more frames GIF. The override is read
    // but not cleared here; the callers that use it up reset it themselves.
    std::optional<QString> type;
    if (!fileURL().isEmpty() && writableTypes().contains(fileType())) {
        type = fileType();
        if (isFlatWithoutAlpha(fileType()) && keepTransparency && hasTransparency())
            type = PictureType::png();
    }
    if (fileTypeForNextPanel)
        type = fileTypeForNextPanel;
    if (type)
        return *type;
    if (m_canvas->hasSeveralLayers())
        return PictureType::layerPackage();
    return m_canvas->frames.size() < 2 ? PictureType::png() : PictureType::gif();
}

bool ImageDocument::isInPhotosLibrary() const
{
    // Goes by the path alone: a file somewhere inside a folder whose name ends in
    // ".photoslibrary". This is separate from the photo member, which sends saveDocument down the
    // saveToPhotos path.
    return !fileURL().isEmpty() && fileURL().path().contains(QStringLiteral(".photoslibrary/"));
}

int ImageDocument::askSeeThrough(const QString &type)
{
    // Returns 0 for a new PNG, 1 for going on with the flat type and 2 for cancelling;
    // saveDocument switches on these numbers, so the order of the buttons must match its cases.
    const QString title = typeTitle(type);
    const QString name = displayName().isEmpty() ? QStringLiteral("the picture") : displayName();
    Alert alert;
    alert.message = QStringLiteral("Keep the see-through areas?");
    alert.informativeText = title + QStringLiteral(" has no transparency: saving “") + name + QStringLiteral("” as ") +
                            title +
                            QStringLiteral(" turns the see-through areas white. PNG keeps them, in a new file beside the original.");
    alert.buttons = {QStringLiteral("Save as PNG…"), QStringLiteral("Save as ") + title, QStringLiteral("Cancel")};
    return position(Prompter::shared().run(alert), 3);
}

int ImageDocument::askOverwrite(const QString &type)
{
    QString name = fileURL().isEmpty() ? displayName() : QFileInfo(fileURL().path()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("the picture");
    Alert alert;
    if (isInPhotosLibrary()) {
        alert.message = QStringLiteral("Save the changes back to Photos?");
        alert.informativeText = QStringLiteral("Photos replaces its copy of “") + name +
                                QStringLiteral("” with your changes. In the Photos Library window, Revert to Original "
                                               "brings the old one back. Save As… saves a separate file instead.");
        if (const std::optional<QString> phrase = lossDescription(type))
            alert.informativeText += QStringLiteral("\n\nPhotos takes one flat picture, so saving will ") + *phrase +
                                     QStringLiteral(".");
        // Both branches set just the first button, and the shared line below adds the other two.
        // That keeps the indexes the same for either wording: 0 saves, 1 opens Save As, 2 cancels.
        alert.buttons = {QStringLiteral("Save to Photos")};
    } else {
        alert.message = QStringLiteral("Overwrite “") + name + QStringLiteral("”?");
        alert.informativeText = QStringLiteral("The file will be replaced with your changes. Save As… keeps it as it is "
                                               "and saves the changes as a new file.");
        alert.buttons = {QStringLiteral("Overwrite")};
    }
    alert.buttons << QStringLiteral("Save As…") << QStringLiteral("Cancel");
    alert.checkBox = QStringLiteral("Don’t ask again (always overwrite)");
    // The box is stored only together with button 0. Ticking it and then choosing Save As or
    // Cancel changes no setting, so a cancelled save cannot switch off the question.
    return askRemembering(alert, 0, neverAskOverwriteKey);
}

int ImageDocument::askLoss(const QString &type, const QString &phrase)
{
    const QString title = typeTitle(type);
    Alert alert;
    alert.message = QStringLiteral("Keep the layers and frames?");
    alert.informativeText = QStringLiteral("Saving as ") + title + QStringLiteral(" will ") + phrase +
                            QStringLiteral(". A Kolvane package keeps everything editable.");
    alert.buttons = {QStringLiteral("Save as Package…"), QStringLiteral("Save as ") + title, QStringLiteral("Cancel")};
    alert.checkBox = QStringLiteral("Don’t show this again");
    // The remembered button is 1 here, the one that accepts the loss, since button 0 leads to a
    // package. In askCombine the accepting button comes first, so there it is 0.
    return askRemembering(alert, 1, neverWarnCombineKey);
}

int ImageDocument::askCombine(const QString &type, const QString &phrase)
{
    // Has two buttons, so a dismissed box gives 1; saveToURL treats everything but 0 as cancelled.
    const QString title = typeTitle(type);
    Alert alert;
    alert.message = QStringLiteral("Combine the layers?");
    alert.informativeText = QStringLiteral("Saving as ") + title + QStringLiteral(" will ") + phrase +
                            QStringLiteral(". They stay in this window until you close it; File ▸ Save Layer Package "
                                           "(.kvp) keeps them in a file.");
    alert.buttons = {QStringLiteral("Save as ") + title, QStringLiteral("Cancel")};
    alert.checkBox = QStringLiteral("Don’t show this again");
    return askRemembering(alert, 0, neverWarnCombineKey);
}

// MARK: the save flow

void ImageDocument::saveDocument(Completion completion)
{
    // A picture still opening is saved once its layer is there.
    const QPointer<ImageDocument> self(this);
    // When this returns true, the save has been put off and runs again from the top later. The
    // completion is copied into both callbacks rather than moved, because the code below still
    // needs it when nothing is pending.
    if (whenLayerIsThere([self, completion] { if (self) self->saveDocument(completion); },
                         [completion] { if (completion) completion(false); }))
        return;
    // A metadata field still being edited has to be taken over first, or its new value would be
    // missing from what is saved.
    m_metadata->commitPendingEdit();
    undoManager()->closeOpenStep();  // count the last change before anything reads the count
    // Comes before the checks on the URL and type, so a photo from the library does not end up in
    // the panel for new documents.
    if (photo) {
        saveToPhotos(std::move(completion));
        return;
    }
    if (fileURL().isEmpty() || fileType().isEmpty()) {
        Document::saveDocument(std::move(completion));  // the panel, with the Save operation
        return;
    }
    // The file could be opened but its type cannot be written, so the picture goes to a new file
    // and the original stays as it is.
    if (!writableTypes().contains(fileType())) {
        runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(completion));
        return;
    }
    const QString type = fileType();
    if (isFlatWithoutAlpha(type) && keepTransparency && hasTransparency()) {
        switch (askSeeThrough(type)) {
        case 0:
            // Has to be set before the panel runs: defaultSaveType picks it up there and offers
            // PNG instead of the current type.
            fileTypeForNextPanel = PictureType::png();
            runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(completion));
            return;
        case 1:
            break;
        default:
            tell(completion, false);
            return;
        }
    }
    // Saving a layer package asks nothing about overwriting; other types ask unless the stored
    // setting says not to.
    if (type != PictureType::layerPackage() && !saveSettings()->platformBool(neverAskOverwriteKey)) {
        switch (askOverwrite(type)) {
        case 0:
            break;
        case 1:
            runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(completion));
            return;
        default:
            tell(completion, false);
            return;
        }
    }
    // For a file inside a Photos library, the overwrite question has already named the loss, so it
    // is not asked about twice. An accepted loss counts only while its text is the same: after
    // accepting "combine the layers into one picture", adding a second frame to a JPEG makes the
    // phrase longer and the question returns.
    const std::optional<QString> phrase = lossDescription(type);
    if (!phrase || phrase == acceptedLoss || isInPhotosLibrary() || saveSettings()->platformBool(neverWarnCombineKey)) {
        saveAfterQuestions(std::move(completion));
        return;
    }
    switch (askLoss(type, *phrase)) {
    case 0:
        fileTypeForNextPanel = PictureType::layerPackage();
        runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(completion));
        return;
    case 1:
        // Remembered before the save starts, so the next save with the same loss goes straight
        // through.
        acceptedLoss = phrase;
        saveAfterQuestions(std::move(completion));
        return;
    default:
        tell(completion, false);
        return;
    }
}

void ImageDocument::saveAfterQuestions(Completion completion)
{
    // Names the base class on purpose: calling the override would start all the questions over
    // again.
    Document::saveDocument(std::move(completion));
}

// MARK: saving back into a photo of the library

QString ImageDocument::savingToPhotosNote()
{
    return QStringLiteral("Saving to Photos\u2026");
}

QString ImageDocument::savedToPhotosNote()
{
    return QStringLiteral("Saved to Photos \u00B7 Revert to Original in the Photos Library undoes it");
}

QString ImageDocument::notSavedToPhotosNote()
{
    return QStringLiteral("Not saved to Photos");
}

int ImageDocument::askSaveToPhotos()
{
    // Unlike askOverwrite, this has no check box, so saving to Photos asks each time, except when
    // the close question has already done so.
    const QString name = displayName().isEmpty() ? QStringLiteral("This photo") : displayName();
    Alert alert;
    alert.message = QStringLiteral("Save the changes to Photos?");
    alert.informativeText = QStringLiteral("“") + name +
                            QStringLiteral("” in your Photos library gets your changes. Photos keeps the original: "
                                           "Revert to Original in the Photos Library window brings it back. Save As… "
                                           "keeps your changes as a separate file instead.");
    // The library keeps one flat picture, whatever type the photo had.
    if (const std::optional<QString> phrase = lossDescription(PictureType::jpeg()))
        alert.informativeText +=
            QStringLiteral("\n\nPhotos stores one flat picture, so saving will ") + *phrase + QStringLiteral(".");
    alert.buttons = {QStringLiteral("Save to Photos"), QStringLiteral("Save As…"), QStringLiteral("Cancel")};
    return position(Prompter::shared().run(alert), 3);
}

void ImageDocument::noteInEditorWindows(const QString &note)
{
    // The document can be open in several windows, and each shows the same progress note.
    for (EditorWindowControllerBase *controller : editorControllers())
        controller->setNote(note);
}

void ImageDocument::saveToPhotos(Completion completion)
{
    // Only the save that the close question starts skips the question; every start clears it.
    const bool closing = std::exchange(closingWithSave, false);
    if (!closing) {
        switch (askSaveToPhotos()) {
        case 0:
            break;
        case 1:
            // Once this panel has saved successfully, saveToURL clears photo, and later saves go
            // to the new file instead of the library.
            runModalSavePanelForSaveOperation(SaveOperation::saveAs, std::move(completion));
            return;
        default:
            tell(completion, false);
            return;
        }
    }
    if (!photo) {  // the question's event loop may have run anything
        tell(completion, false);
        return;
    }
    // Text being typed goes in as it would into a file; a floating selection is stamped in
    // without an undo step.
    if (m_canvas->onSettle)
        m_canvas->onSettle();
    if (m_canvas->floating) {
        m_canvas->commitFloating();
        m_canvas->refreshAfterEdit();
    }
    // Read after the settling and stamping above and right before the snapshot, so that it stands
    // for the state being written. finishSaveToPhotos compares it with the serial at the end to
    // notice later edits.
    const qint64 serial = editSerial;
    noteInEditorWindows(savingToPhotosNote());
    const QPointer<ImageDocument> self(this);
    // The result may arrive after the document is gone, so the callback holds a guarded pointer
    // and its own completion instead of relying on this object.
    PhotosLibrary::saveBack(photo->asset, m_canvas->snapshot(), m_metadata->value(),
                            [self, serial, completion = std::move(completion)](const std::optional<Error> &error) {
                                if (!self) {
                                    // Closed meanwhile: nothing of it is touched, but whoever
                                    // waits still hears that nothing was saved.
                                    tell(completion, false);
                                    return;
                                }
                                self->finishSaveToPhotos(error, serial, completion);
                            });
}

void ImageDocument::finishSaveToPhotos(const std::optional<Error> &error, qint64 serial, const Completion &completion)
{
    // A failed save leaves the change count alone, so the document still counts as edited and the
    // changes can be saved again.
    if (error) {
        noteInEditorWindows(notSavedToPhotosNote());
        presentError(*error);
        tell(completion, false);
        return;
    }
    // Changes made while the photo was written are not in it: those keep the document edited.
    if (editSerial == serial)
        updateChangeCount({ChangeKind::cleared});
    noteInEditorWindows(savedToPhotosNote());
    tell(completion, true);
}

// MARK: the close question of documents without a file

int ImageDocument::askSaveBeforeClosing()
{
    // The answers are 0 to save, 1 to close without saving and 2 to stay open; a dismissed box
    // counts as 2, so it never throws changes away.
    const QString name = displayName().isEmpty() ? QStringLiteral("Untitled") : displayName();
    Alert alert;
    alert.message = QStringLiteral("Do you want to save the changes made to “") + name + QStringLiteral("”?");
    alert.informativeText = photo ? QStringLiteral("Save puts them into the photo in your Photos library. Your changes "
                                                   "will be lost if you don’t save them.")
                                  : QStringLiteral("Your changes will be lost if you don’t save them.");
    alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel")};
    // Matches the buttons by index: only the middle one, Don’t Save, gets a shortcut, and the
    // empty sequences hold the places of the others.
    alert.keys = {QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence()};
    // Ties the box to the document's window; MessageBoxPrompter blocks just that window when one
    // is given and the whole application otherwise.
    alert.window = windowForSheet();
    return position(Prompter::shared().run(alert), 3);
}

void ImageDocument::canCloseDocument(Completion completion)
{
    undoManager()->closeOpenStep();  // the last change counts before the edited state is read
    // The question here is for edited documents without a file. Unedited ones and those with a
    // file are left to the base class.
    if (!isDocumentEdited() || !fileURL().isEmpty()) {
        Document::canCloseDocument(std::move(completion));
        return;
    }
    // The alert runs an event loop in which the document can be destroyed, so no member may be
    // touched until the pointer has been checked.
    const QPointer<ImageDocument> self(this);
    const int answer = askSaveBeforeClosing();
    if (!self) {
        tell(completion, false);
        return;
    }
    switch (answer) {
    case 0:
        // The save tells the completion, so the document closes exactly when it was saved.
        closingWithSave = photo.has_value();
        // Relies on the flag set just above: a photo then goes to the library without
        // askSaveToPhotos asking a second time. A document with neither photo nor file gets the
        // save panel, and cancelling that keeps the document open.
        saveDocument(std::move(completion));
        return;
    case 1:
        tell(completion, true);
        return;
    default:
        tell(completion, false);
        return;
    }
}

void ImageDocument::runModalSavePanelForSaveOperation(SaveOperation operation, Completion completion)
{
    // Waits for a pending layer like saveDocument does, since the offered type depends on layers,
    // frames and transparency that may not be there yet.
    const QPointer<ImageDocument> self(this);
    if (whenLayerIsThere([self, operation, completion] { if (self) self->runModalSavePanelForSaveOperation(operation, completion); },
                         [completion] { if (completion) completion(false); }))
        return;
    // Only a probe: with a panel, the base makes and runs its own.
    if (makeSavePanel()) {
        Document::runModalSavePanelForSaveOperation(operation, std::move(completion));
        return;
    }
    // The type must be worked out before the override is reset, or the answer that led here would
    // be lost. Resetting it even when the user then cancels keeps it from leaking into a later,
    // unrelated save.
    const QString type = defaultSaveType();
    fileTypeForNextPanel.reset();
    const QString name = displayName().isEmpty() ? QStringLiteral("Untitled") : displayName();
    const std::optional<QUrl> url = savePanelFallback(name, type);
    if (!url) {
        tell(completion, false);
        return;
    }
    // Translates between the two kinds of completion: saveToURL reports an optional error, while
    // the caller waits for true or false. The error is shown only if the document still exists,
    // but the caller is told either way.
    saveToURL(*url, type, operation, [self, completion](const std::optional<Error> &error) {
        if (error && self)
            self->presentError(*error);
        tell(completion, !error);
    });
}

bool ImageDocument::prepareSavePanel(SavePanel *panel)
{
    // Starts as the suggested type and follows the accessory through onChange, so it holds the
    // type currently chosen in the panel.
    panelType = defaultSaveType();
    fileTypeForNextPanel.reset();
    if (const SavePanelAccessoryMaker &maker = accessoryMaker()) {
        SavePanelAccessoryStart start;
        start.type = panelType;
        start.keepTransparency = keepTransparency;
        start.seeThrough = hasTransparency();
        start.panel = panel;
        start.document = this;
        // The guarded pointer lets the accessory call this even after the document has gone; the
        // call then does nothing.
        start.onChange = [self = QPointer<ImageDocument>(this)](const QString &type) {
            if (self)
                self->panelType = type;
        };
        SavePanelAccessoryParts parts = maker(start);
        if (parts.view) {
            parts.view->setFixedSize(460, 132);
            panel->setAccessoryView(parts.view);
        }
        // Called once by hand after the view is in place, because the starting type was set
        // without a change that would bring the panel in line with it.
        if (parts.accessory)
            parts.accessory->typeDidChange();
        // Kept in a member so that the accessory lives on after this method returns, while the
        // panel is still open.
        panelAccessory = std::move(parts.accessory);
    } else {
        panel->setAllowedContentTypes({panelType});
    }
    // The suggested folder applies only to a document without a file, and only if it is a local
    // one, since the panel takes a plain path.
    if (fileURL().isEmpty() && saveFolder && saveFolder->isLocalFile())
        panel->setDirectory(saveFolder->toLocalFile());
    panel->setExtensionHidden(false);
    panel->setCanSelectHiddenExtension(true);
    panel->setRememberedSize(saveSettings(), SavePanel::sizeKey, SavePanel::firstSize);
    return true;
}

void ImageDocument::saveToURL(const QUrl &url, const QString &type, SaveOperation operation, SaveCompletion completion)
{
    const QPointer<ImageDocument> self(this);
    if (whenLayerIsThere([self, url, type, operation, completion] { if (self) self->saveToURL(url, type, operation, completion); },
                         [completion] { if (completion) completion(Error::make(ErrorCode::userCancelled)); }))
        return;
    // Other operations do not ask about losses here; saveDocument has its own question for a plain
    // save over an existing file.
    if ((operation == SaveOperation::saveAs || operation == SaveOperation::saveTo) && !isInPhotosLibrary()) {
        const std::optional<QString> phrase = lossDescription(type);
        if (phrase && phrase != acceptedLoss && !saveSettings()->platformBool(neverWarnCombineKey)) {
            if (askCombine(type, *phrase) != 0) {
                // Cancelling is reported as an error, so a caller that is waiting learns that
                // nothing was written.
                if (completion)
                    completion(Error::make(ErrorCode::userCancelled));
                return;
            }
            // Only saveAs moves the document to the new file, so only then does the accepted loss
            // hold for later saves. After saveTo the document keeps its own file, and its next
            // save must still ask.
            if (operation == SaveOperation::saveAs)
                acceptedLoss = phrase;
        }
    }
    // The photo is let go only after a successful write and before the completion runs, so the
    // caller already finds the document tied to its new file. After a failure, the next save still
    // goes to the library.
    Document::saveToURL(url, type, operation, [self, operation, completion](const std::optional<Error> &error) {
        // The document now belongs to the new file, not to a photo.
        if (!error && operation == SaveOperation::saveAs && self)
            self->photo.reset();
        if (completion)
            completion(error);
    });
}

QStringList ImageDocument::writableTypesForSaveOperation(SaveOperation) const
{
    return writableTypes();
}

QString ImageDocument::fileNameExtensionForType(const QString &type, SaveOperation) const
{
    return fileExtensionForType(type);
}

Result<QByteArray> ImageDocument::dataOfType(const QString &type)
{
    // The quick copy shown meanwhile is never written as the picture.
    if (hasPendingLayer())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The picture is still opening."));
    if (m_canvas->onSettle)
        m_canvas->onSettle();
    // Text, metadata and the floating selection are all settled before the snapshot and the
    // metadata value are taken below; moving one of these steps after them would leave that edit
    // out of the file.
    m_metadata->commitPendingEdit();
    if (m_canvas->floating) {
        m_canvas->commitFloating();
        m_canvas->refreshAfterEdit();
    }
    ExportOptions options;
    options.type = type;
    options.quality = 0.92;
    options.smooth = true;
    options.allFrames = true;
    options.transparent = keepTransparency;
    // Opaque white, which matches what askSeeThrough tells the user will become of see-through
    // areas in a type without transparency.
    options.background = QColor::fromRgbF(1, 1, 1, 1);
    // The setting is read at each write, so changing it affects the next save without reopening
    // the picture.
    options.metadata = ToolSettings::shared()->stripOnSave() ? MetadataPolicy::strip : MetadataPolicy::keep;
    return encodeForExport(m_canvas->snapshot(), m_metadata->value(), options);
}

void ImageDocument::didWriteFile(const QByteArray &data, const QString &type)
{
    if (type == PictureType::layerPackage()) {
        // For a package only the number of bytes written is passed on; its contents are not read
        // back.
        m_metadata->setFacts(PictureFile::packageFacts(data.size()));
        return;
    }
    // Bytes the encoder has just made: read here, not in the decoding helpers.
    Result<QList<PictureFact>> facts = readPictureFacts(data);
    // If the facts cannot be read, an empty list replaces the old ones, so the details of the
    // previous file are not shown for the new one.
    m_metadata->setFacts(facts ? *facts : QList<PictureFact>());
}
