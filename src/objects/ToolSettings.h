#pragma once

#include "objects/BackStyle.h"
#include "objects/CropShape.h"
#include "objects/FontSpec.h"
#include "objects/MarkObject.h"
#include "objects/NewWindowIn.h"
#include "objects/ObjectShadow.h"
#include "objects/OpenIn.h"
#include "objects/PresetStamp.h"
#include "objects/RedactStyle.h"
#include "objects/ShapeStyle.h"
#include "objects/StampArt.h"
#include "objects/StartWith.h"
#include "objects/Tool.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class DefaultsStore;
class PlistValue;

// The tool choices and preferences of the process: the current tool and everything the tools
// draw with, the view, viewer, start and open preferences, and the state through which a
// selected object is shown in the tool controls.
//
// The colours, the two colour lists and the preferences are read from the defaults store once,
// when the settings are made, and written back on every assignment, also when the value did
// not change. Everything else starts from the same values at every launch and is never stored.
// Every assignment, from code or from a control, emits the property's own signal and changed();
// no setter compares the old value first.
//
// Main thread only; only the creation of the shared instance is guarded.
class ToolSettings : public QObject {
    Q_OBJECT

public:
    // The settings of the process, on the defaults domain set with setSharedDomain
    // (applicationDomain() unless told otherwise). Made and loaded by whichever thread asks
    // first, exactly once, and then belonging to the main thread.
    static ToolSettings *shared();
    static QString applicationDomain();  // "com.lowmarsh.kolvane"
    // The domain shared() opens: the editing extension keeps its settings apart from the
    // application's. Only before the first shared(); false (and nothing changes) after it.
    static bool setSharedDomain(const QString &domain);
    // The defaults store shared() reads and writes, without making the settings: for code off
    // the main thread, which reads a key straight from the store. Any thread.
    static DefaultsStore *sharedDefaults();

    // Settings of their own on `store` (which must outlive them), loaded from it at once: for
    // tests, which give it a store on a temporary folder.
    explicit ToolSettings(DefaultsStore *store, QObject *parent = nullptr);

    DefaultsStore *defaults() const { return m_store; }

    // ---- Stored properties ------------------------------------------------------------

    // The current tool. Assigning a different tool counts toolSerial up by one.
    Tool tool() const { return m_tool; }
    void setTool(Tool value);

    // Colour of texts and of bubble text (LMTextColor).
    const QColor &textColor() const { return m_textColor; }
    void setTextColor(const QColor &value);

    // Paint style and corner radius of speech bubbles.
    ShapeStyle bubbleStyle() const { return m_bubbleStyle; }
    void setBubbleStyle(ShapeStyle value);
    double bubbleCorner() const { return m_bubbleCorner; }
    void setBubbleCorner(double value);

    // What an object tool adds goes on a layer of its own (LMNewLayerForAdds). Read like
    // panelOnRight: absent is false, and texts and numbers are coerced.
    bool addsOnNewLayer() const { return m_addsOnNewLayer; }
    void setAddsOnNewLayer(bool value);

    // The left and right colours (LMLeftColor, LMRightColor).
    const QColor &primary() const { return m_primary; }
    void setPrimary(const QColor &value);
    const QColor &secondary() const { return m_secondary; }
    void setSecondary(const QColor &value);

    // The user's own colours and the recently used ones, newest first (LMCustomColors,
    // LMRecentColors). See addCustomColor and addRecentColor.
    const QList<QColor> &customColors() const { return m_customColors; }
    void setCustomColors(const QList<QColor> &value);
    const QList<QColor> &recentColors() const { return m_recentColors; }
    void setRecentColors(const QList<QColor> &value);

    // The size the user set for a tool; a tool without an entry uses defaultSize(tool).
    const std::map<Tool, double> &sizes() const { return m_sizes; }
    void setSizes(const std::map<Tool, double> &value);

    // Paint style of box shapes and lines, and of stamps; the stamp tool's art.
    ShapeStyle shapeStyle() const { return m_shapeStyle; }
    void setShapeStyle(ShapeStyle value);
    ShapeStyle stampStyle() const { return m_stampStyle; }
    void setStampStyle(ShapeStyle value);
    const StampArt &stamp() const { return m_stamp; }
    void setStamp(const StampArt &value);

    // The backing and shadow new objects get (styleNewObject); `back` is LMBackColor.
    BackStyle backStyle() const { return m_backStyle; }
    void setBackStyle(BackStyle value);
    const QColor &back() const { return m_back; }
    void setBack(const QColor &value);
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool value);
    const ObjectShadow &shadow() const { return m_shadow; }
    void setShadow(const ObjectShadow &value);

    // Tool options.
    bool dashed() const { return m_dashed; }
    void setDashed(bool value);
    bool antialias() const { return m_antialias; }
    void setAntialias(bool value);

    // Colour tolerance of the tools that use one; `contiguous` is "Connected only".
    double tolerance() const { return m_tolerance; }
    void setTolerance(double value);
    bool contiguous() const { return m_contiguous; }
    void setContiguous(bool value);

    // The font of texts and bubbles; see font().
    const QString &fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &value);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double value);
    bool bold() const { return m_bold; }
    void setBold(bool value);
    bool italic() const { return m_italic; }
    void setItalic(bool value);

    // Pixel grid of the canvas view.
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool value);

    // Redact tool, filters, blur brush and crop tool.
    RedactStyle redactStyle() const { return m_redactStyle; }
    void setRedactStyle(RedactStyle value);
    bool filterAllLayers() const { return m_filterAllLayers; }
    void setFilterAllLayers(bool value);
    bool filterInSelection() const { return m_filterInSelection; }
    void setFilterInSelection(bool value);
    double blurStrength() const { return m_blurStrength; }
    void setBlurStrength(double value);
    CropShape cropShape() const { return m_cropShape; }
    void setCropShape(CropShape value);

    // The object whose style Copy Style took; none when nothing was selected then.
    const std::optional<MarkObject> &copiedStyle() const { return m_copiedStyle; }
    void setCopiedStyle(const std::optional<MarkObject> &value);

    // Preferences: keepsObjects to cacheBehind and includeVideos to multipleInstances take
    // a stored Boolean only; absent, or anything else (even the text "NO"), reads as true.
    bool keepsObjects() const { return m_keepsObjects; }
    void setKeepsObjects(bool value);
    bool snaps() const { return m_snaps; }
    void setSnaps(bool value);
    bool fullViewOnStart() const { return m_fullViewOnStart; }
    void setFullViewOnStart(bool value);
    bool autoHide() const { return m_autoHide; }
    void setAutoHide(bool value);
    bool zoomToFit() const { return m_zoomToFit; }
    void setZoomToFit(bool value);
    bool shrinkToFit() const { return m_shrinkToFit; }
    void setShrinkToFit(bool value);
    bool readAhead() const { return m_readAhead; }
    void setReadAhead(bool value);
    bool cacheBehind() const { return m_cacheBehind; }
    void setCacheBehind(bool value);

    // What the application starts with: photos unless a valid raw value is stored.
    StartWith startWith() const { return m_startWith; }
    void setStartWith(StartWith value);

    // Videos in folders and albums, viewer mode, more than one instance of the application.
    bool includeVideos() const { return m_includeVideos; }
    void setIncludeVideos(bool value);
    bool autoPlayVideos() const { return m_autoPlayVideos; }
    void setAutoPlayVideos(bool value);
    bool autoPlayMuted() const { return m_autoPlayMuted; }
    void setAutoPlayMuted(bool value);
    bool startInViewer() const { return m_startInViewer; }
    void setStartInViewer(bool value);
    bool multipleInstances() const { return m_multipleInstances; }
    void setMultipleInstances(bool value);

    // Where a picture from outside goes: the stored raw value, else sameTab when
    // LMMultipleInstances holds the Boolean false, else newTab (reading never stores it);
    // where a new window opens: separateApp only for that exact text.
    OpenIn openIn() const { return m_openIn; }
    void setOpenIn(OpenIn value);
    NewWindowIn newWindowIn() const { return m_newWindowIn; }
    void setNewWindowIn(NewWindowIn value);

    // Side panel side and reversed browsing: the coercing reading, where absent is false, a
    // number is true when not zero and the texts "YES", "true" and "1" are true.
    bool panelOnRight() const { return m_panelOnRight; }
    void setPanelOnRight(bool value);
    bool reverseBrowsing() const { return m_reverseBrowsing; }
    void setReverseBrowsing(bool value);

    // Magnification of magnifier loupes.
    double magnify() const { return m_magnify; }
    void setMagnify(double value);
    // The previous animation frame shown faintly (the coercing reading).
    bool onionSkin() const { return m_onionSkin; }
    void setOnionSkin(bool value);

    // Object editing: the tool of the primary selected object, how many objects are
    // selected, and the number of the step marker being edited.
    std::optional<Tool> objectKind() const { return m_objectKind; }
    void setObjectKind(std::optional<Tool> value);
    int objectCount() const { return m_objectCount; }
    void setObjectCount(int value);
    std::int64_t markerNumber() const { return m_markerNumber; }
    void setMarkerNumber(std::int64_t value);

    // Metadata stripped when saving (the coercing reading).
    bool stripOnSave() const { return m_stripOnSave; }
    void setStripOnSave(bool value);

    // Grows by one each time `tool` takes a different value: the canvas model tells by it
    // whether the layer it made for the last added object still belongs to the current tool.
    int toolSerial() const { return m_toolSerial; }
    // The view whose selected objects the tool controls show; none when no object is edited.
    QObject *objectOwner() const { return m_objectOwner.data(); }

    // ---- Colours (ToolSettingsColors.cpp) -----------------------------------------------
    // Two colours are the same colour exactly when their colour strings are equal.

    void swapColors();   // left ↔ right; writes LMLeftColor, then LMRightColor
    void resetColors();  // left black, right white, text black
    // Moves the colour to the end of the custom list (no duplicates), keeping the last 22.
    void addCustomColor(const QColor &color);
    // Out-of-range positions change and write nothing.
    void removeCustomColor(qsizetype index);
    void replaceCustomColor(qsizetype index, const QColor &color);
    // Puts the colour first in the recent list (no duplicates), keeping 8. Nothing is
    // written when it heads the list already.
    void addRecentColor(const QColor &color);
    // Stores the colour strings of `colors`, in order, under `key`.
    void saveColors(const QList<QColor> &colors, const QString &key);

    // ---- Tool state and object editing (ToolSettingsEditing.cpp) -------------------------

    // The selected object's tool while an object is edited, else the current tool.
    Tool activeTool() const;
    // The active tool's entry of `sizes`, else its default size.
    double size() const;
    // Rounds halves away from zero, holds the result to 1…400 (1…20000 for stamps) and stores
    // it for the active tool only. A NaN changes nothing.
    void setSize(double value);
    // stampStyle for the stamp tool, shapeStyle for every other.
    ShapeStyle style() const;
    void setStyle(ShapeStyle value);
    FontSpec font() const;

    // Shows `object` (the primary of `count` selected objects of `owner`) in the controls:
    // its tool becomes the active tool and its colours, size, styles, font, backing and
    // shadow become the settings. The colours it brings are stored as usual.
    void beginObjectEditing(const MarkObject &object, int count, QObject *owner);
    // Back to the current tool, when `owner` is the one editing; the styles the object
    // brought stay.
    void endObjectEditing(QObject *owner);
    // The object dressed in the current settings. What an absent ink, corner or bubble style
    // stands for is kept absent while the settings equal it; a fully transparent colour
    // leaves the object's colour alone.
    MarkObject restyle(const MarkObject &object) const;
    // The object with the backing and shadow of the settings, as every new object gets them.
    MarkObject styleNewObject(const MarkObject &object) const;
    // A new speech bubble filling `rect` (canvas coordinates, y up), outlined with `outline`
    // (black when fully transparent) and filled with `fill`; its tail points away from the
    // body, below it when there is room above the canvas bottom, else above.
    MarkObject makeBubble(const QColor &outline, const QColor &fill, const QRectF &rect) const;

Q_SIGNALS:
    // After any assignment, following the property's own signal.
    void changed();

    void toolChanged();
    void textColorChanged();
    void bubbleStyleChanged();
    void bubbleCornerChanged();
    void addsOnNewLayerChanged();
    void primaryChanged();
    void secondaryChanged();
    void customColorsChanged();
    void recentColorsChanged();
    void sizesChanged();
    void shapeStyleChanged();
    void stampStyleChanged();
    void stampChanged();
    void backStyleChanged();
    void backChanged();
    void hasShadowChanged();
    void shadowChanged();
    void dashedChanged();
    void antialiasChanged();
    void toleranceChanged();
    void contiguousChanged();
    void fontFamilyChanged();
    void fontSizeChanged();
    void boldChanged();
    void italicChanged();
    void showGridChanged();
    void redactStyleChanged();
    void filterAllLayersChanged();
    void filterInSelectionChanged();
    void blurStrengthChanged();
    void cropShapeChanged();
    void copiedStyleChanged();
    void keepsObjectsChanged();
    void snapsChanged();
    void fullViewOnStartChanged();
    void autoHideChanged();
    void zoomToFitChanged();
    void shrinkToFitChanged();
    void readAheadChanged();
    void cacheBehindChanged();
    void startWithChanged();
    void includeVideosChanged();
    void autoPlayVideosChanged();
    void autoPlayMutedChanged();
    void startInViewerChanged();
    void multipleInstancesChanged();
    void openInChanged();
    void newWindowInChanged();
    void panelOnRightChanged();
    void reverseBrowsingChanged();
    void magnifyChanged();
    void onionSkinChanged();
    void objectKindChanged();
    void objectCountChanged();
    void markerNumberChanged();
    void stripOnSaveChanged();

private:
    void load();
    void writeValue(const QString &key, const PlistValue &value);

    DefaultsStore *m_store;

    Tool m_tool = Tool::rectSelect;
    int m_toolSerial = 0;
    QColor m_textColor = QColor(0, 0, 0);
    ShapeStyle m_bubbleStyle = ShapeStyle::both;
    double m_bubbleCorner = 16;
    bool m_addsOnNewLayer;
    QColor m_primary = QColor(0, 0, 0);
    QColor m_secondary = QColor(255, 255, 255);
    QList<QColor> m_customColors;
    QList<QColor> m_recentColors;
    std::map<Tool, double> m_sizes;
    ShapeStyle m_shapeStyle = ShapeStyle::outline;
    ShapeStyle m_stampStyle = ShapeStyle::fill;
    StampArt m_stamp = art(PresetStamp::star);
    BackStyle m_backStyle = BackStyle::none;
    QColor m_back = QColor(255, 244, 184);
    bool m_hasShadow = false;
    ObjectShadow m_shadow = ObjectShadow{8, 5, 0.5};
    bool m_dashed = false;
    bool m_antialias = true;
    double m_tolerance = 32;
    bool m_contiguous = true;
    QString m_fontFamily = FontSpec::defaultFamily();
    double m_fontSize = 24;
    bool m_bold = false;
    bool m_italic = false;
    bool m_showGrid = true;
    RedactStyle m_redactStyle = RedactStyle::pixelate;
    bool m_filterAllLayers = false;
    bool m_filterInSelection = true;
    double m_blurStrength = 8;
    CropShape m_cropShape = CropShape::free;
    std::optional<MarkObject> m_copiedStyle;
    bool m_keepsObjects;
    bool m_snaps;
    bool m_fullViewOnStart;
    bool m_autoHide;
    bool m_zoomToFit;
    bool m_shrinkToFit;
    bool m_readAhead;
    bool m_cacheBehind;
    StartWith m_startWith;
    bool m_includeVideos;
    bool m_autoPlayVideos;
    bool m_autoPlayMuted;
    bool m_startInViewer;
    bool m_multipleInstances;
    OpenIn m_openIn;
    NewWindowIn m_newWindowIn;
    bool m_panelOnRight;
    bool m_reverseBrowsing;
    double m_magnify = 2;
    bool m_onionSkin;
    std::optional<Tool> m_objectKind;
    int m_objectCount = 0;
    std::int64_t m_markerNumber = 1;
    QPointer<QObject> m_objectOwner;
    bool m_stripOnSave;
};
