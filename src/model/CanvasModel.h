#pragma once

#include "model/Adjustment.h"
#include "model/BlurOnDemand.h"
#include "model/CanvasAnchor.h"
#include "model/CanvasSnapshot.h"
#include "model/ObjectAlignment.h"
#include "model/SnapGuides.h"
#include "model/Layer.h"
#include "objects/RedactStyle.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class UndoManager;

// Space Evenly's order: by the centre of the boxes along the axis (x across, y down).
bool spacingOrder(const MarkObject &a, const MarkObject &b, bool across);

// Where an image of w × h goes inside `rect`: scaled down to fit (never up), centred, whole pixels.
QRectF fitCentered(double w, double h, const QRectF &rect);

// The picture being edited: the canvas size, the live layers of the frame being edited, all
// frames, the selection and floating selection, the selected objects and adjustment previews.
// Every change is one undoable step made of whole-picture snapshots. Main thread only (a
// transient model may live on a background queue to complete a snapshot).
class CanvasModel : public QObject {
    Q_OBJECT

public:
    // What the model needs to know of the tool settings when it places new objects.
    struct PlacementSettings {
        bool addsOnNewLayer = false;
        int toolSerial = 0;
    };
    struct ScreenSeed {
        std::vector<qint64> key;
        QImage image;
    };
    struct AddsLayer {
        QUuid layerID;
        QString title;
        int serial = 0;
        bool operator==(const AddsLayer &) const = default;
    };
    using QuickImageProvider = std::function<QImage()>;  // null image when none
    enum class Order { front, forward, backward, back };
    static QString actionName(Order order);

    explicit CanvasModel(const CanvasSnapshot &snapshot, QuickImageProvider quickImage = {},
                         QObject *parent = nullptr);
    // A blank canvas, transparent or filled with `background`.
    static std::unique_ptr<CanvasModel> blank(int width, int height,
                                              std::optional<QColor> background = std::nullopt);
    // The stand-in for a picture of `size` whose own layer is still being read: one layer
    // holding `look` (a reduced copy of the picture) at its own size, drawn over the whole
    // canvas. Its layer is pending: nothing may read its pixels as the picture's.
    static std::unique_ptr<CanvasModel> standIn(QSize size, const QImage &look);
    ~CanvasModel() override;

    // Fields
    int width = 1;
    int height = 1;
    std::vector<std::shared_ptr<Layer>> layers;  // live layers of the active frame, bottom to top
    QList<Frame> frames;                         // the active one is stale while edited
    std::optional<Selection> selection;
    std::optional<FloatingSelection> floating;
    QPointer<UndoManager> undoManager;
    std::function<void(std::optional<QRectF>)> onDisplay;
    std::function<void()> onSizeChange;
    std::function<void()> onSelectionChange;
    std::function<void()> onSettle;
    std::function<void()> onEdit;
    std::optional<ScreenSeed> screenSeed;
    bool objectEditOpen = false;
    std::optional<AddsLayer> addsLayer;
    // While an adjustment is previewed: each visible target layer as applying will leave it
    // (objects drawn), shown in place of the layer; with a floating selection, that selection as
    // applying will leave it (flattened, filtered), drawn in its place, and no layer preview.
    QHash<QUuid, QImage> adjustPreviews;
    std::optional<FloatingSelection> adjustFloatingPreview;
    // Where the tool settings come from (the settings store in the application; tests inject).
    std::function<PlacementSettings()> placementSettings;

    // The model is a stand-in (standIn): the picture's layer is still coming.
    bool layerPending() const { return m_layerPending; }

    // Published properties
    int activeIndex() const { return m_activeIndex; }
    void setActiveIndex(int index);
    int layersRevision() const { return m_layersRevision; }
    void bumpLayersRevision();
    int activeFrame() const { return m_activeFrame; }
    void setActiveFrame(int index);
    int loopCount() const { return m_loopCount; }
    void assignLoopCount(int count);  // the published value; the undoable command is setLoopCount
    std::optional<QUuid> selectedObjectID() const { return m_selectedObjectID; }
    void setSelectedObjectID(std::optional<QUuid> id);
    const QSet<QUuid> &alsoSelected() const { return m_alsoSelected; }
    void setAlsoSelected(const QSet<QUuid> &ids);
    const QSet<QUuid> &checkedLayers() const { return m_checkedLayers; }
    void setCheckedLayers(const QSet<QUuid> &ids);

    // Picture state
    Layer &activeLayer() const;
    CanvasSnapshot snapshot();
    QList<Frame> framesWithLiveLayers();
    void restore(const CanvasSnapshot &snapshot, const QImage &quickImage = QImage());
    void loadActiveFrameLayers(bool makeThumbnails, bool background);

    // Undo
    void registerUndo(const CanvasSnapshot &before, const QString &name, bool discardable);
    void undoStep(const CanvasSnapshot &before, const QString &name, bool discardable);

    // Drawing and thumbnails (painters in canvas coordinates)
    void drawLayers(QPainter &painter, bool includingFloating);
    void updateFrameThumbnail();
    void refreshThumbnails();
    std::vector<qint64> renderSeed() const;
    void adoptQuickImage(const QImage &image);
    // The after-edit refresh: thumbnails, revision, redraw.
    void refreshAfterEdit();
    void display();

    // Composites and picture queries
    QImage flatten(bool includingFloating);
    bool hasTransparency();
    std::optional<QColor> colorAt(double x, double y);
    bool canCombineDown() const;
    QList<int> checkedLayerIndices() const;
    int visibleLayerCount() const;
    bool hasSeveralLayers() const;

    // Selected objects of the active layer
    void selectedObjectIDDidChange(std::optional<QUuid> previous);
    bool isObjectSelected(const QUuid &id) const;
    std::optional<MarkObject> selectedObject() const;
    QList<MarkObject> selectedObjects() const;
    void selectObjects(const QList<QUuid> &ids);
    void toggleObjectSelection(const QUuid &id);
    void addLayerForTool(const QString &title);
    void insertLayerAboveActive(std::shared_ptr<Layer> layer);
    void renewAddsLayer();
    void deleteSelectedObjects(const QString &actionName);
    qint64 nextMarkerNumber() const;
    bool hasObjects();

    // Adding and editing objects
    void addObject(const MarkObject &object);
    // The no-undo fast path of live edits (drags, reshapes).
    void updateObject(const MarkObject &edited);
    // A loupe with its magnified picture rendered from the live layers; other objects unchanged.
    MarkObject renderLoupePicture(const MarkObject &object);
    // Quick edits (nudges, restyling): edits less than `objectEditInterval` apart form one step.
    void editObjects(const QList<MarkObject> &edited);
    void closeObjectEdit();
    int objectEditInterval = 600;  // milliseconds

    // Selection commands (discardable steps)
    void applySelection(const Selection &added, SelectionMode mode, const QString &actionName);
    void invertSelection();
    void deselect();

    // The floating selection
    void liftSelection(bool asCopy);
    void startMovingSelection();
    void commitFloating();
    void dropSelection();
    void deleteSelection(const QString &actionName);
    CanvasSnapshot settledSnapshot();
    // The part of a canvas-size image inside the mask and the canvas rectangle `rect`, as an
    // image of the rectangle's size; the mask's grey levels scale the pixels.
    static QImage cutOut(const QImage &image, const QImage &mask, const QRectF &rect);
    // Thumbnails (the active layer's with the floating selection), revision, redraw.
    void refreshAfterFloatingChange();

    // The clipboard image and paste
    QImage selectionImage(bool combined);
    void paste(const QImage &image, bool asNewLayer, double x, double y);
    void placePasted(bool asNewLayer, const QImage &image, double x, double y);

    // Layer commands
    void newLayer();
    void duplicateLayer();
    void deleteLayer();
    void selectLayer(int index);
    void moveLayer(bool up);
    void reorderLayer(int from, int to);
    void combineLayers(const QList<int> &indices, const QString &actionName);
    void combineDown();
    void combineVisible();
    void combineAll();
    void flattenActiveFrame();
    void setLayerVisible(bool visible, int index);
    void renameLayer(const QString &name, int index);
    void setLayerOpacityLive(int index, double opacity);
    void turnObjectsIntoPixels();

    // Frame commands
    void addFrame(bool duplicate);
    void deleteFrame();
    void moveFrame(bool later);
    void selectFrame(int index);
    void setFrameDelay(int index, bool all, double seconds);
    void setLoopCount(int count);
    void combineEveryFrame();
    void selectNextFrame();
    void selectPreviousFrame();

    // Geometry of the whole picture
    void resizeImage(int newWidth, int newHeight, bool smooth);
    void resizeCanvas(int newWidth, int newHeight, CanvasAnchor anchor, std::optional<QColor> background);
    void crop(const QString &actionName, const QRectF &rect);
    void rotateOrFlip(int code, const QString &actionName);
    // Applies Layer::remap to every layer of every frame and takes the new size. False (and
    // nothing changed) when the new picture would pass the memory limits.
    bool remapPicture(int newWidth, int newHeight, const QTransform &transform, const Layer::RemapStep &draw);
    void rotateWholePicture(int code);
    // Whether a picture of this size with the present number of layers in all frames fits.
    bool allowsSize(qint64 newWidth, qint64 newHeight) const;
    // The start of Resize Image and Resize Canvas: none when the size is unchanged, not positive
    // or past the limits; otherwise settles, takes the before snapshot and commits the floating
    // selection into the command's own step.
    std::optional<CanvasSnapshot> beginNewSize(int newWidth, int newHeight);

    // Arrangement and style of the selected objects
    void alignObjects(ObjectAlignment alignment);
    void spaceObjects(bool across);
    void pasteStyle(const MarkObject &style);
    void replaceSelectedObjects(const QList<MarkObject> &changed, const QString &actionName);
    void order(Order order);
    bool canOrder(Order order) const;
    QList<MarkObject> newObjectOrder(Order order) const;
    // Guides from the boxes of the objects on visible layers, leaving out `excluded`.
    SnapGuides snapGuides(const QSet<QUuid> &excluded) const;

    // Outline art from the floating selection, the selection or the selected objects.
    std::optional<StampArt> stampFromSelection() const;

    // ---- Filters, adjustments and pixel operations -------------------------------------------
    using Adjustment = ::Adjustment;

    // Previews (none removes every preview) built by the same code as applying, on copies: the
    // live layers are left alone. False when a filter could not run (memory); what could be
    // previewed is.
    bool previewAdjustment(const std::optional<Adjustment> &adjustment);
    // One undoable step named by the kind's title; with a floating selection only its
    // (flattened) image changes. False when a filter could not run: then nothing changes and
    // no step is made.
    bool applyAdjustment(const Adjustment &adjustment);
    // Every live layer (hidden ones included) with allLayers, else the active one.
    std::vector<std::shared_ptr<Layer>> adjustmentTargets(bool allLayers) const;
    // A copy of the layer as applying leaves it: objects touching the region baked (all of them
    // without a selection), then the region filtered through the selection mask. None when the
    // filter could not run.
    std::shared_ptr<Layer> adjustedLayer(Layer &layer, const Adjustment &adjustment) const;
    // The floating selection as applying leaves it: flattened, its image filtered whole.
    std::optional<FloatingSelection> adjustedFloating(const Adjustment &adjustment) const;

    // Bucket fill of the active layer at a canvas point: the region is found on the layer's
    // look, objects included; alpha 0 erases. One step "Fill".
    void fill(const QColor &color, int tolerance, bool contiguous, QPointF point);
    // Fills the selection (the whole layer without one) on the active layer; no undo of its own.
    void fillSelection(const QColor &color);
    // Covers a rectangle on every visible layer of the frame. One step "Redact".
    void redact(RedactStyle style, const QColor &color, const QRectF &rect, double amount);
    // The covering of redact(); `rect` is whole pixels inside the canvas.
    void redactLayers(const QPainterPath &path, RedactStyle style, const QColor &color, const QRect &rect,
                      double amount);
    // The block image of `rect` (canvas coordinates): ceil(width ÷ block) × ceil(height ÷ block)
    // averages, row 0 at the top.
    static QImage pixelatedRegion(const QImage &image, const QRect &rect, double block);
    // `rect`'s own pixels blurred with their edges repeated; the rectangle's size.
    static QImage blurredRegion(const QImage &image, const QRect &rect, double sigma);
    // The active layer's look: its own bitmap without objects, else pixels with objects drawn.
    QImage activeLayerBitmap();
    // The active layer, objects included, blurred with sigma radius × 0.5 (the Blur brush's source).
    QImage blurredActiveLayer(double radius);
    // The same blur, made only where it is asked for: `pixels` becomes what blurredActiveLayer
    // gives, its pixels left for the maker returned to fill (none when they are all there).
    std::optional<BlurOnDemand> blurredActiveLayerOnDemand(double radius, QImage &pixels);

    // Remove Background at a canvas point: false (and no step) when nothing was done.
    bool removeBackground(int tolerance, bool contiguous, bool refine, QPointF point);
    // The source with the mask's region (bytes of 128 or more) made transparent, the new edge
    // refined when asked; null when a bitmap cannot be made.
    static QImage removeRegion(const QImage &source, const QImage &mask, bool refine);
    // The alpha byte of the pixel at (floor(x), floor(y)); 0 outside the image.
    static int alphaAt(const QImage &image, QPointF point);
    // ---- end of filters, adjustments and pixel operations ------------------------------------

Q_SIGNALS:
    void activeIndexChanged();
    void layersRevisionChanged();
    void activeFrameChanged();
    void loopCountChanged();
    void selectedObjectIDChanged();
    void alsoSelectedChanged();
    void checkedLayersChanged();

private:
    CanvasModel(int width, int height, QObject *parent);
    QPointer<QTimer> m_objectEditTimer;
    bool isQuickCase(const Frame &frame) const;
    static void releaseStoredPixels(Frame &frame);

    bool m_layerPending = false;
    int m_activeIndex = 0;
    int m_layersRevision = 0;
    int m_activeFrame = 0;
    int m_loopCount = 0;
    std::optional<QUuid> m_selectedObjectID;
    QSet<QUuid> m_alsoSelected;
    QSet<QUuid> m_checkedLayers;
};
