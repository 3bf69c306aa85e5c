// The picture commands: fills, crop to the selection, the size sheets and rescaling, rotations
// and flips, and opening the adjust card for a filter or adjustment.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "editor/SizeDialog.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Rounding.h"
#include "platform/UndoManager.h"

#include <algorithm>

namespace {

// The longest side rescale can ask for: scaledSide clamps to it, so 15000 at 200 percent gives
// 20000 and not 30000.
constexpr int maximumSide = 20000;

// One side scaled by a factor: the nearest whole number, halves away from zero, within
// 1…20000.
int scaledSide(int side, double factor)
{
    // 333 at 50 percent is 166.5 and becomes 167; 1 at 25 percent is 0.25, rounds to 0 and is
    // lifted to 1, so a side never vanishes. When the rounding gives no value, the side becomes 1.
    // The clamp is done in 64 bits, so the narrowing to int comes only once the number is known to
    // fit.
    const std::optional<std::int64_t> scaled = Rounding::roundAway(side * factor, INT64_MIN / 2, INT64_MAX / 2);
    return int(std::clamp<std::int64_t>(scaled.value_or(1), 1, maximumSide));
}

} // namespace

// ---- Fill and crop -------------------------------------------------------------------------

void EditorWindowController::fillWithPrimary(QAction *)
{
    fillWithColor(FillColor::left);
}

void EditorWindowController::fillWithSecondary(QAction *)
{
    fillWithColor(FillColor::right);
}

void EditorWindowController::fillWithColor(FillColor color)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    const ToolSettings &settings = *ToolSettings::shared();
    // Left means the primary colour and right the secondary. The conversion gives the fill an RGB
    // colour whichever colour model the setting was made in.
    const QColor fill = (color == FillColor::left ? settings.primary() : settings.secondary()).toRgb();
    CanvasModel &model = *document->canvas();
    // A floating selection goes down first, as a step of its own.
    model.dropSelection();
    // Taken after the floating selection has gone down and before the fill. Undoing the fill
    // therefore returns to the picture with that content in place; a snapshot taken earlier would
    // make one undo take back both.
    const CanvasSnapshot before = model.snapshot();
    model.fillSelection(fill);
    // The step is registered here, from the earlier snapshot, and the refresh comes last, when
    // both the pixels and the undo step are in place.
    model.registerUndo(before, QStringLiteral("Fill"), false);
    model.refreshAfterEdit();
}

void EditorWindowController::cropToSelection(QAction *)
{
    // With neither a floating selection nor a plain one, nothing is cropped. When both exist, the
    // floating one decides.
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    CanvasModel &model = *document->canvas();
    // Where a floating selection was moved or scaled to, not where it was lifted from.
    if (model.floating)
        model.crop(QStringLiteral("Crop"), model.floating->rect);
    else if (model.selection)
        model.crop(QStringLiteral("Crop"), model.selection->bounds);
}

void EditorWindowController::applyCrop(QAction *)
{
    // Applies the crop held by the canvas view, whereas cropToSelection takes its rectangle from
    // the model.
    if (m_canvasView)
        m_canvasView->applyCrop();
}

// ---- Sizes ---------------------------------------------------------------------------------

void EditorWindowController::resizeImage(QAction *)
{
    runResizeImageDialog();
}

void EditorWindowController::resizeCanvas(QAction *)
{
    runResizeCanvasDialog();
}

void EditorWindowController::runResizeImageDialog()
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    const CanvasModel &model = *document->canvas();
    // With one frame the text reads "Scale every layer."; with two or more it reads "Scale every
    // layer and frame."
    const QString message = QStringLiteral("Scale every layer%1. To scale only a saved copy, use Export.")
                                .arg(model.frames.size() > 1 ? QStringLiteral(" and frame") : QString());
    // The answer arrives through a callback, by which time the controller may be gone. The guarded
    // pointer turns null then, and the answer is dropped.
    const QPointer<EditorWindowController> self(this);
    // The dialog starts from the current width and height. Its other choices come back in one
    // integer, which resizeImageDidEnd takes apart.
    runSizeDialog(QStringLiteral("Resize Image"), message, model.width, model.height,
                  SizeDialogOption::keepRatio | SizeDialogOption::percent | SizeDialogOption::method, window(),
                  [self](int width, int height, int packed) {
                      if (self)
                          self->resizeImageDidEnd(width, height, packed);
                  });
}

void EditorWindowController::runResizeCanvasDialog()
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    const CanvasModel &model = *document->canvas();
    const QPointer<EditorWindowController> self(this);
    // Asks for an anchor and a background in place of the ratio, percent and method choices of
    // Resize Image, so the packed answer must be read by resizeCanvasDidEnd.
    runSizeDialog(QStringLiteral("Resize Canvas"), QStringLiteral("Add or trim space around the image without scaling it."),
                  model.width, model.height, SizeDialogOption::anchor | SizeDialogOption::background, window(),
                  [self](int width, int height, int packed) {
                      if (self)
                          self->resizeCanvasDidEnd(width, height, packed);
                  });
}

void EditorWindowController::resizeImageDidEnd(int width, int height, int packed)
{
    // Looked up again and not carried over from the dialog's opening, since the document may have
    // gone in between.
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // Only the smooth bit of the packed answer matters here; the comparison with 0 turns it into a
    // plain bool.
    document->canvas()->resizeImage(width, height, (packed & SizeAnswerBits::smooth) != 0);
    // Must follow the resize, so that the view is fitted to the new size.
    fit(false);
}

void EditorWindowController::resizeCanvasDidEnd(int width, int height, int packed)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    std::optional<QColor> background;
    // The background choice is an eight-bit field above the anchor bits: it is shifted down, then
    // masked. 0 leaves the colour empty, 1 gives opaque white, and whatever else it holds, 2 for
    // instance, gives the secondary colour as it is at this moment.
    switch ((packed >> SizeAnswerBits::backgroundShift) & 0xFF) {
    case 0:
        break;
    case 1:
        background = QColor::fromRgbF(1, 1, 1, 1);
        break;
    default:
        background = ToolSettings::shared()->secondary().toRgb();
        break;
    }
    // A value that names no anchor falls back to the centre, so the resize still goes ahead.
    const CanvasAnchor anchor = canvasAnchorFromRawValue(packed & SizeAnswerBits::anchorMask).value_or(CanvasAnchor::center);
    document->canvas()->resizeCanvas(width, height, anchor, background);
}

void EditorWindowController::rescale(QAction *sender)
{
    ImageDocument *document = m_imageDocument;
    // The menu item carries the percentage as its tag; an item without one changes nothing.
    const std::optional<int> percent = ActionPayload::tag(sender);
    if (!document || !percent)
        return;
    CanvasModel &model = *document->canvas();
    // The divisor is a double on purpose: in whole numbers 50 / 100 would be 0, and both sides
    // would end up as 1.
    const double factor = *percent / 100.0;
    // Each side is rounded on its own, so 801 × 600 at 50 percent becomes 401 × 300 and the ratio
    // may shift by a fraction of a pixel. The last argument asks for smooth scaling, the choice
    // the dialog leaves to the user.
    model.resizeImage(scaledSide(model.width, factor), scaledSide(model.height, factor), true);
    fit(false);
}

// ---- Rotations and flips -------------------------------------------------------------------

void EditorWindowController::rotateCW(QAction *)
{
    turnPicture(0, QStringLiteral("Rotate"));
}

void EditorWindowController::rotateCCW(QAction *)
{
    turnPicture(1, QStringLiteral("Rotate"));
}

void EditorWindowController::rotate180(QAction *)
{
    turnPicture(2, QStringLiteral("Rotate"));
}

void EditorWindowController::flipHorizontal(QAction *)
{
    turnPicture(3, QStringLiteral("Flip Horizontal"));
}

void EditorWindowController::flipVertical(QAction *)
{
    turnPicture(4, QStringLiteral("Flip Vertical"));
}

// The code picks the turn: 0 clockwise, 1 counterclockwise, 2 half a turn, 3 flipped horizontally,
// 4 flipped vertically. The numbers go to the model unchanged, so the callers and rotateOrFlip
// must agree on them. The three rotations share one action name.
void EditorWindowController::turnPicture(int code, const QString &actionName)
{
    // With a selection or a floating selection only the floating content turns.
    if (ImageDocument *document = m_imageDocument)
        document->canvas()->rotateOrFlip(code, actionName);
}

// ---- Filters and adjustments ---------------------------------------------------------------

void EditorWindowController::invertColors(QAction *)
{
    beginAdjusting(Adjustment::Kind::invert);
}

void EditorWindowController::grayscale(QAction *)
{
    beginAdjusting(Adjustment::Kind::grayscale);
}

void EditorWindowController::adjustColors(QAction *)
{
    beginAdjusting(Adjustment::Kind::tone);
}

void EditorWindowController::showFilter(QAction *sender)
{
    const std::optional<QString> name = ActionPayload::text(sender);
    if (!name)
        return;
    // The item's text must be the raw value of a kind; a name that matches none opens no card.
    if (const std::optional<Adjustment::Kind> kind = fromRawValue<Adjustment::Kind>(*name))
        beginAdjusting(*kind);
}

void EditorWindowController::beginAdjusting(Adjustment::Kind kind)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // A card that is already open needs no second round of preparation: the text, the selection
    // and the undo watch were dealt with when it opened.
    if (m_status->adjusting()) {
        // The open card only switches to the new kind.
        m_status->setFilterKind(kind);
        return;
    }
    // The kind is set before adjusting is switched on, so whatever reacts to that switch already
    // finds the right filter.
    m_status->setFilterKind(kind);
    if (m_canvasView) {
        // Typed text is committed and playback stopped first, so the adjustment starts from a
        // settled picture on a frame that stays put.
        m_canvasView->commitText();
        m_canvasView->stopPlaying();
    }
    CanvasModel &model = *document->canvas();
    // A floating selection is put down and the selected object let go while the card is still
    // closed; adjusting is switched on only after that.
    model.dropSelection();
    model.setSelectedObjectID(std::nullopt);
    m_status->setAdjusting(true);
    UndoManager *undo = document->undoManager();
    // The list of connections also marks that the watch is on. Only an empty list gets the pair;
    // connecting again would run undoWhileAdjusting more than once for a single undo. A document
    // without an undo manager is adjusted without the watch.
    if (undo && m_adjustingWatch.isEmpty()) {
        m_adjustingWatch.append(connect(undo, &UndoManager::willUndo, this, &EditorWindowController::undoWhileAdjusting));
        m_adjustingWatch.append(connect(undo, &UndoManager::willRedo, this, &EditorWindowController::undoWhileAdjusting));
    }
}

void EditorWindowController::undoWhileAdjusting()
{
    // The card closes without applying; the undo or redo then runs on the unchanged picture.
    endAdjusting(std::nullopt, true);
}
