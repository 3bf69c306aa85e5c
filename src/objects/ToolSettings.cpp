/*
 * Keeps the editor's and viewer's settings in memory, announces each change and stores part of
 * them in a defaults store. On construction load() fills the fields from the store; afterwards
 * each setter assigns its field, writes its key if the setting is a lasting one, then emits its
 * own signal followed by the general changed(). The program-wide instance comes from shared(), and
 * the domain it reads must be chosen with setSharedDomain before that first call. A mutex guards
 * the domain and the flag that closes the choice; the setters themselves take no lock.
 */
#include "objects/ToolSettings.h"

#include "objects/ColorString.h"
#include "platform/DefaultsStore.h"
#include "platform/PlistValue.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace {

namespace keys {
// Stored values are found by these texts, so changing one leaves the value saved earlier unread.
// Some differ from the setting's name: primary is kept under LMLeftColor and back under
// LMBackColor.
const QString textColor = QStringLiteral("LMTextColor");
const QString addsOnNewLayer = QStringLiteral("LMNewLayerForAdds");
const QString primary = QStringLiteral("LMLeftColor");
const QString secondary = QStringLiteral("LMRightColor");
const QString customColors = QStringLiteral("LMCustomColors");
const QString recentColors = QStringLiteral("LMRecentColors");
const QString back = QStringLiteral("LMBackColor");
const QString keepsObjects = QStringLiteral("LMKeepsObjects");
const QString snaps = QStringLiteral("LMSnaps");
const QString fullViewOnStart = QStringLiteral("LMFullViewOnStart");
const QString autoHide = QStringLiteral("LMAutoHide");
const QString zoomToFit = QStringLiteral("LMZoomToFit");
const QString shrinkToFit = QStringLiteral("LMShrinkToFit");
const QString readAhead = QStringLiteral("LMReadAhead");
const QString cacheBehind = QStringLiteral("LMCacheBehind");
const QString startWith = QStringLiteral("LMStartWith");
const QString includeVideos = QStringLiteral("LMIncludeVideos");
const QString autoPlayVideos = QStringLiteral("LMAutoPlayVideos");
const QString autoPlayMuted = QStringLiteral("LMAutoPlayMuted");
const QString startInViewer = QStringLiteral("LMStartInViewer");
const QString multipleInstances = QStringLiteral("LMMultipleInstances");
const QString openIn = QStringLiteral("LMOpenIn");
const QString newWindowIn = QStringLiteral("LMNewWindowIn");
const QString panelOnRight = QStringLiteral("LMPanelOnRight");
const QString reverseBrowsing = QStringLiteral("LMReverseBrowsing");
const QString onionSkin = QStringLiteral("LMOnionSkin");
const QString stripOnSave = QStringLiteral("LMStripOnSave");
} // namespace keys

// Guards the two variables below, which may be touched from different threads before the shared
// settings exist.
std::mutex sharedMutex;
QString sharedDomain = ToolSettings::applicationDomain();
// Goes from false to true once, when shared() starts making the instance, and is not reset.
bool sharedMade = false;

// The stored colour strings of a list: a value that is not a list of texts only counts as
// none; entries that do not parse are dropped.
QList<QColor> readColors(const DefaultsStore &store, const QString &key)
{
    // Stays empty when the key is missing, so callers cannot tell a missing list from an empty
    // one.
    QList<QColor> colors;
    const std::optional<PlistValue::Array> stored = store.arrayValue(key);
    if (!stored)
        return colors;
    // Checks all entries before parsing any: one number among ten entries discards the whole list,
    // while one text that does not parse costs only itself and leaves nine colours.
    for (const PlistValue &entry : *stored)
        if (!entry.isString())
            return {};
    // Dereferencing toString() relies on the loop above having found nothing but texts. Order and
    // duplicates are kept.
    for (const PlistValue &entry : *stored)
        if (std::optional<QColor> color = colorFromHex(*entry.toString()))
            colors.append(*color);
    return colors;
}

} // namespace

// The domain used unless setSharedDomain replaces it; sharedDomain starts with this value.
QString ToolSettings::applicationDomain()
{
    return QStringLiteral("com.lowmarsh.kolvane");
}

// Returns false and changes nothing once shared() has begun. sharedDefaults does not close the
// choice, so call this before it as well, or the store it handed out belongs to the earlier
// domain.
bool ToolSettings::setSharedDomain(const QString &domain)
{
    std::lock_guard lock(sharedMutex);
    if (sharedMade)
        return false;
    sharedDomain = domain;
    return true;
}

// Gives the store of the current domain without creating the settings object.
DefaultsStore *ToolSettings::sharedDefaults()
{
    QString domain;
    {
        // The lock covers the copy alone, so forDomain runs without sharedMutex held and cannot
        // deadlock on it.
        std::lock_guard lock(sharedMutex);
        domain = sharedDomain;
    }
    return DefaultsStore::forDomain(domain);
}

ToolSettings *ToolSettings::shared()
{
    // A function-local static is made exactly once, whichever thread comes first.
    static ToolSettings *const instance = [] {
        QString domain;
        {
            std::lock_guard lock(sharedMutex);
            // Flag and domain are handled under one lock: a domain set by another thread either
            // arrives before this and is used, or is refused. Two separate locks would allow one
            // to be accepted and then ignored.
            sharedMade = true;
            domain = sharedDomain;
        }
        // The static holds a bare pointer, so no destructor runs for the settings at exit. The
        // object is created and loaded on the calling thread, which is also the thread allowed to
        // move it elsewhere.
        auto *settings = new ToolSettings(DefaultsStore::forDomain(domain));
        // Views connect to it from the main thread, so its events belong there.
        if (auto *app = QCoreApplication::instance(); app && settings->thread() != app->thread())
            settings->moveToThread(app->thread());
        return settings;
    }();
    return instance;
}

// `store` must not be null, since load() dereferences it at once. Signals sent by the setters
// during loading reach nobody, because nothing can be connected yet.
ToolSettings::ToolSettings(DefaultsStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    load();
}

void ToolSettings::load()
{
    // The same store is read here and written by the colour setters further down.
    const DefaultsStore &store = *m_store;
    // The coercing reading, where an absent key is false.
    auto platformBool = [&](const QString &key) { return store.platformBool(key); };
    // A stored Boolean only; anything else, absence included, is true.
    auto objectBool = [&](const QString &key) { return store.objectBool(key).value_or(true); };

    // 1. The preferences, in declaration order, straight into the fields: nothing is written.
    m_addsOnNewLayer = platformBool(keys::addsOnNewLayer);
    // The settings read with objectBool are on by default; to be off, the store must hold a real
    // Boolean false.
    m_keepsObjects = objectBool(keys::keepsObjects);
    m_snaps = objectBool(keys::snaps);
    m_fullViewOnStart = objectBool(keys::fullViewOnStart);
    m_autoHide = objectBool(keys::autoHide);
    m_zoomToFit = objectBool(keys::zoomToFit);
    m_shrinkToFit = objectBool(keys::shrinkToFit);
    m_readAhead = objectBool(keys::readAhead);
    m_cacheBehind = objectBool(keys::cacheBehind);
    // Both a missing key and a name that matches no case end up as photos.
    m_startWith = fromRawValue<StartWith>(store.stringValue(keys::startWith).value_or(QString()))
                      .value_or(StartWith::photos);
    m_includeVideos = objectBool(keys::includeVideos);
    m_autoPlayVideos = objectBool(keys::autoPlayVideos);
    m_autoPlayMuted = objectBool(keys::autoPlayMuted);
    m_startInViewer = objectBool(keys::startInViewer);
    m_multipleInstances = objectBool(keys::multipleInstances);
    // A stored choice wins. Otherwise the optional is compared with false, and an empty optional
    // is not equal to false: a stored false gives sameTab, while a stored true or no value at all
    // gives newTab.
    if (auto openIn = fromRawValue<OpenIn>(store.stringValue(keys::openIn).value_or(QString())))
        m_openIn = *openIn;
    else  // without a choice of its own, single-instance settings keep pictures in the same tab
        m_openIn = store.objectBool(keys::multipleInstances) == false ? OpenIn::sameTab : OpenIn::newTab;
    // An absent key compares unequal to the text and so gives sameApp, as does any other value.
    // The literal has to agree with what setNewWindowIn writes through rawValue, or the choice
    // would not survive a restart.
    m_newWindowIn = store.stringValue(keys::newWindowIn) == QStringLiteral("separateApp") ? NewWindowIn::separateApp
                                                                                         : NewWindowIn::sameApp;
    // These four are off until switched on, hence the reading that takes an absent key as false.
    m_panelOnRight = platformBool(keys::panelOnRight);
    m_reverseBrowsing = platformBool(keys::reverseBrowsing);
    m_onionSkin = platformBool(keys::onionSkin);
    m_stripOnSave = platformBool(keys::stripOnSave);

    // 2. The colours through their setters, so each one that parses is stored again in its
    // canonical form; what does not parse stays as it is stored.
    auto storedColor = [&](const QString &key) -> std::optional<QColor> {
        // Gives nothing for a missing key as well as for an unreadable text. The setter is then
        // skipped and the field keeps its initial value.
        if (std::optional<QString> text = store.stringValue(key))
            return colorFromHex(*text);
        return std::nullopt;
    };
    // Each colour setter writes its own key and no other, so the order of these four does not
    // affect what is read.
    if (auto color = storedColor(keys::primary))
        setPrimary(*color);
    if (auto color = storedColor(keys::secondary))
        setSecondary(*color);
    if (auto color = storedColor(keys::back))
        setBack(*color);
    if (auto color = storedColor(keys::textColor))
        setTextColor(*color);

    // 3. Both lists are always written back, so an unreadable value becomes an empty list.
    setCustomColors(readColors(store, keys::customColors));
    // The stored list is read completely before the setter replaces it. Three texts of which one
    // does not parse are written back as two.
    setRecentColors(readColors(store, keys::recentColors));
}

// The setters hand over a bool or a text, which converts to a PlistValue. No failure is reported
// to them, so a change is announced whether or not it reached the store.
void ToolSettings::writeValue(const QString &key, const PlistValue &value)
{
    // A failed write keeps the value in memory (the store retries on the next write); the
    // program keeps no log.
    (void)m_store->setValue(key, value);
}

// Writes the text form that readColors parses at the next start.
void ToolSettings::saveColors(const QList<QColor> &colors, const QString &key)
{
    PlistValue::Array strings;
    strings.reserve(colors.size());
    for (const QColor &color : colors)
        strings.append(PlistValue(hexString(color)));
    // An empty list is stored as an empty array; the key is not removed.
    writeValue(key, PlistValue(strings));
}

// ---- Setters: every assignment notifies, and a persisted property writes its key each time.

void ToolSettings::setTool(Tool value)
{
    // Must be compared before the assignment, which overwrites the old tool. The serial counts
    // real switches while the signals also follow a repeated choice: going from pencil to brush
    // and choosing brush again adds 1 but notifies twice.
    const bool different = value != m_tool;
    m_tool = value;
    if (different)
        ++m_toolSerial;
    // Emitted after the field and the serial are updated, because directly connected slots run
    // inside this call and read them.
    Q_EMIT toolChanged();
    Q_EMIT changed();
}

// The pattern of the stored settings: field, store, own signal, changed(). There is no equality
// check to end a loop, so a slot of these signals must not call the same setter unconditionally.
void ToolSettings::setTextColor(const QColor &value)
{
    m_textColor = value;
    writeValue(keys::textColor, hexString(value));
    Q_EMIT textColorChanged();
    Q_EMIT changed();
}

// The pattern of the settings that last for the session: no key is written, so load() cannot bring
// the value back.
void ToolSettings::setBubbleStyle(ShapeStyle value)
{
    m_bubbleStyle = value;
    Q_EMIT bubbleStyleChanged();
    Q_EMIT changed();
}

// Taken as given, with no limits applied here.
void ToolSettings::setBubbleCorner(double value)
{
    m_bubbleCorner = value;
    Q_EMIT bubbleCornerChanged();
    Q_EMIT changed();
}

// Off by default, as load() reads its absent key as false.
void ToolSettings::setAddsOnNewLayer(bool value)
{
    m_addsOnNewLayer = value;
    writeValue(keys::addsOnNewLayer, value);
    Q_EMIT addsOnNewLayerChanged();
    Q_EMIT changed();
}

void ToolSettings::setPrimary(const QColor &value)
{
    m_primary = value;
    writeValue(keys::primary, hexString(value));
    Q_EMIT primaryChanged();
    Q_EMIT changed();
}

void ToolSettings::setSecondary(const QColor &value)
{
    m_secondary = value;
    writeValue(keys::secondary, hexString(value));
    Q_EMIT secondaryChanged();
    Q_EMIT changed();
}

// Replaces the whole list and stores all of it. Nothing is merged, sorted or shortened here, so
// the caller passes the list exactly as it should become.
void ToolSettings::setCustomColors(const QList<QColor> &value)
{
    m_customColors = value;
    saveColors(value, keys::customColors);
    Q_EMIT customColorsChanged();
    Q_EMIT changed();
}

// Adding a colour in front, removing its older copy and limiting the length are likewise up to the
// caller.
void ToolSettings::setRecentColors(const QList<QColor> &value)
{
    m_recentColors = value;
    saveColors(value, keys::recentColors);
    Q_EMIT recentColorsChanged();
    Q_EMIT changed();
}

// Replaces the whole map, so changing one tool's size means passing a copy that still holds the
// others. The sizes are not stored.
void ToolSettings::setSizes(const std::map<Tool, double> &value)
{
    m_sizes = value;
    Q_EMIT sizesChanged();
    Q_EMIT changed();
}

void ToolSettings::setShapeStyle(ShapeStyle value)
{
    m_shapeStyle = value;
    Q_EMIT shapeStyleChanged();
    Q_EMIT changed();
}

// Held apart from the shape style, so changing one leaves the other alone.
void ToolSettings::setStampStyle(ShapeStyle value)
{
    m_stampStyle = value;
    Q_EMIT stampStyleChanged();
    Q_EMIT changed();
}

void ToolSettings::setStamp(const StampArt &value)
{
    m_stamp = value;
    Q_EMIT stampChanged();
    Q_EMIT changed();
}

void ToolSettings::setBackStyle(BackStyle value)
{
    m_backStyle = value;
    Q_EMIT backStyleChanged();
    Q_EMIT changed();
}

// Unlike the back style above, this colour is stored and returns at the next start.
void ToolSettings::setBack(const QColor &value)
{
    m_back = value;
    writeValue(keys::back, hexString(value));
    Q_EMIT backChanged();
    Q_EMIT changed();
}

// Leaves m_shadow untouched, so switching the shadow off and on again brings back the same values.
void ToolSettings::setHasShadow(bool value)
{
    m_hasShadow = value;
    Q_EMIT hasShadowChanged();
    Q_EMIT changed();
}

void ToolSettings::setShadow(const ObjectShadow &value)
{
    m_shadow = value;
    Q_EMIT shadowChanged();
    Q_EMIT changed();
}

void ToolSettings::setDashed(bool value)
{
    m_dashed = value;
    Q_EMIT dashedChanged();
    Q_EMIT changed();
}

void ToolSettings::setAntialias(bool value)
{
    m_antialias = value;
    Q_EMIT antialiasChanged();
    Q_EMIT changed();
}

// No range is enforced; whoever uses the number has to expect what callers pass.
void ToolSettings::setTolerance(double value)
{
    m_tolerance = value;
    Q_EMIT toleranceChanged();
    Q_EMIT changed();
}

void ToolSettings::setContiguous(bool value)
{
    m_contiguous = value;
    Q_EMIT contiguousChanged();
    Q_EMIT changed();
}

// The name is not checked against the installed fonts. TextEngine::familyFont answers an empty or
// unknown family with the system font.
void ToolSettings::setFontFamily(const QString &value)
{
    m_fontFamily = value;
    Q_EMIT fontFamilyChanged();
    Q_EMIT changed();
}

// Kept unclamped. Fonts made by TextEngine limit the size to between 0.01 and 100000, so 0 would
// become 0.01 there.
void ToolSettings::setFontSize(double value)
{
    m_fontSize = value;
    Q_EMIT fontSizeChanged();
    Q_EMIT changed();
}

void ToolSettings::setBold(bool value)
{
    m_bold = value;
    Q_EMIT boldChanged();
    Q_EMIT changed();
}

void ToolSettings::setItalic(bool value)
{
    m_italic = value;
    Q_EMIT italicChanged();
    Q_EMIT changed();
}

void ToolSettings::setShowGrid(bool value)
{
    m_showGrid = value;
    Q_EMIT showGridChanged();
    Q_EMIT changed();
}

void ToolSettings::setRedactStyle(RedactStyle value)
{
    m_redactStyle = value;
    Q_EMIT redactStyleChanged();
    Q_EMIT changed();
}

void ToolSettings::setFilterAllLayers(bool value)
{
    m_filterAllLayers = value;
    Q_EMIT filterAllLayersChanged();
    Q_EMIT changed();
}

void ToolSettings::setFilterInSelection(bool value)
{
    m_filterInSelection = value;
    Q_EMIT filterInSelectionChanged();
    Q_EMIT changed();
}

void ToolSettings::setBlurStrength(double value)
{
    m_blurStrength = value;
    Q_EMIT blurStrengthChanged();
    Q_EMIT changed();
}

void ToolSettings::setCropShape(CropShape value)
{
    m_cropShape = value;
    Q_EMIT cropShapeChanged();
    Q_EMIT changed();
}

// Passing no value empties the copied style, and that is announced like any other change.
void ToolSettings::setCopiedStyle(const std::optional<MarkObject> &value)
{
    m_copiedStyle = value;
    Q_EMIT copiedStyleChanged();
    Q_EMIT changed();
}

// Has to reach the store as a Boolean: load() reads it with objectBool, where a false saved as a
// number or text would come back as true. The same holds for the other settings that are on by
// default.
void ToolSettings::setKeepsObjects(bool value)
{
    m_keepsObjects = value;
    writeValue(keys::keepsObjects, value);
    Q_EMIT keepsObjectsChanged();
    Q_EMIT changed();
}

void ToolSettings::setSnaps(bool value)
{
    m_snaps = value;
    writeValue(keys::snaps, value);
    Q_EMIT snapsChanged();
    Q_EMIT changed();
}

void ToolSettings::setFullViewOnStart(bool value)
{
    m_fullViewOnStart = value;
    writeValue(keys::fullViewOnStart, value);
    Q_EMIT fullViewOnStartChanged();
    Q_EMIT changed();
}

void ToolSettings::setAutoHide(bool value)
{
    m_autoHide = value;
    writeValue(keys::autoHide, value);
    Q_EMIT autoHideChanged();
    Q_EMIT changed();
}

void ToolSettings::setZoomToFit(bool value)
{
    m_zoomToFit = value;
    writeValue(keys::zoomToFit, value);
    Q_EMIT zoomToFitChanged();
    Q_EMIT changed();
}

void ToolSettings::setShrinkToFit(bool value)
{
    m_shrinkToFit = value;
    writeValue(keys::shrinkToFit, value);
    Q_EMIT shrinkToFitChanged();
    Q_EMIT changed();
}

void ToolSettings::setReadAhead(bool value)
{
    m_readAhead = value;
    writeValue(keys::readAhead, value);
    Q_EMIT readAheadChanged();
    Q_EMIT changed();
}

void ToolSettings::setCacheBehind(bool value)
{
    m_cacheBehind = value;
    writeValue(keys::cacheBehind, value);
    Q_EMIT cacheBehindChanged();
    Q_EMIT changed();
}

// Stored by name and not by number, so the cases can be reordered freely, but a renamed raw value
// makes load() fall back to photos.
void ToolSettings::setStartWith(StartWith value)
{
    m_startWith = value;
    writeValue(keys::startWith, rawValue(value));
    Q_EMIT startWithChanged();
    Q_EMIT changed();
}

void ToolSettings::setIncludeVideos(bool value)
{
    m_includeVideos = value;
    writeValue(keys::includeVideos, value);
    Q_EMIT includeVideosChanged();
    Q_EMIT changed();
}

void ToolSettings::setAutoPlayVideos(bool value)
{
    m_autoPlayVideos = value;
    writeValue(keys::autoPlayVideos, value);
    Q_EMIT autoPlayVideosChanged();
    Q_EMIT changed();
}

void ToolSettings::setAutoPlayMuted(bool value)
{
    m_autoPlayMuted = value;
    writeValue(keys::autoPlayMuted, value);
    Q_EMIT autoPlayMutedChanged();
    Q_EMIT changed();
}

void ToolSettings::setStartInViewer(bool value)
{
    m_startInViewer = value;
    writeValue(keys::startInViewer, value);
    Q_EMIT startInViewerChanged();
    Q_EMIT changed();
}

// Leaves m_openIn as it is. The stored value affects it at the next load, and then only if no
// readable choice is stored under the openIn key.
void ToolSettings::setMultipleInstances(bool value)
{
    m_multipleInstances = value;
    writeValue(keys::multipleInstances, value);
    Q_EMIT multipleInstancesChanged();
    Q_EMIT changed();
}

// Once this has stored a choice, load() no longer consults multipleInstances for it.
void ToolSettings::setOpenIn(OpenIn value)
{
    m_openIn = value;
    writeValue(keys::openIn, rawValue(value));
    Q_EMIT openInChanged();
    Q_EMIT changed();
}

void ToolSettings::setNewWindowIn(NewWindowIn value)
{
    m_newWindowIn = value;
    writeValue(keys::newWindowIn, rawValue(value));
    Q_EMIT newWindowInChanged();
    Q_EMIT changed();
}

// Read back with platformBool, so here an absent key and a stored false mean the same.
void ToolSettings::setPanelOnRight(bool value)
{
    m_panelOnRight = value;
    writeValue(keys::panelOnRight, value);
    Q_EMIT panelOnRightChanged();
    Q_EMIT changed();
}

void ToolSettings::setReverseBrowsing(bool value)
{
    m_reverseBrowsing = value;
    writeValue(keys::reverseBrowsing, value);
    Q_EMIT reverseBrowsingChanged();
    Q_EMIT changed();
}

// Lasts for the session, whereas the onion skin setting below is stored.
void ToolSettings::setMagnify(double value)
{
    m_magnify = value;
    Q_EMIT magnifyChanged();
    Q_EMIT changed();
}

void ToolSettings::setOnionSkin(bool value)
{
    m_onionSkin = value;
    writeValue(keys::onionSkin, value);
    Q_EMIT onionSkinChanged();
    Q_EMIT changed();
}

// No value is allowed and clears the kind.
void ToolSettings::setObjectKind(std::optional<Tool> value)
{
    m_objectKind = value;
    Q_EMIT objectKindChanged();
    Q_EMIT changed();
}

// Kind and count are set by separate calls that each emit changed(), so a slot running between the
// two sees one new value beside one old.
void ToolSettings::setObjectCount(int value)
{
    m_objectCount = value;
    Q_EMIT objectCountChanged();
    Q_EMIT changed();
}

// Takes the number as given, zero and negative values included, and does not store it.
void ToolSettings::setMarkerNumber(std::int64_t value)
{
    m_markerNumber = value;
    Q_EMIT markerNumberChanged();
    Q_EMIT changed();
}

// Stored at once, so the choice also holds for later runs; it is off until switched on.
void ToolSettings::setStripOnSave(bool value)
{
    m_stripOnSave = value;
    writeValue(keys::stripOnSave, value);
    Q_EMIT stripOnSaveChanged();
    Q_EMIT changed();
}
