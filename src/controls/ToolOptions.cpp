/*
 * Builds one row of controls over a shared ToolSettings and keeps the two in step. build() makes
 * the controls once and hands each piece to add() with a predicate that decides when it shows;
 * controls that mirror a setting also get a closure in m_refreshers that reads it back. A user's
 * edit goes through the control's signal into the settings, and ToolSettings::changed leads to
 * refresh(), which sets title and hint, runs the refreshers, then applies the predicates.
 * Refreshers must therefore move a control without setting off its write signal, or a refresh
 * would edit the settings.
 */
#include "controls/ToolOptions.h"

#include "controls/AlignButtons.h"
#include "controls/BubbleControls.h"
#include "controls/FontControls.h"
#include "controls/HintLabel.h"
#include "controls/LookButton.h"
#include "controls/NumberField.h"
#include "controls/StampButton.h"
#include "controls/Stepper.h"
#include "controls/ValueSlider.h"
#include "objects/CropShape.h"
#include "objects/RedactStyle.h"
#include "objects/ShapeStyle.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "platform/commands/CommandRouter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The fixed policy holds the label at its size hint, so the row's spare width goes to the hint.
// The label has no parent yet; the layout or add() that receives it takes ownership.
QLabel *fixedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// Joins several widgets into one holder, so a single predicate can show or hide them together:
// hiding the holder hides its children. The layout gives the holder ownership of the widgets. They
// sit 6 pixels apart, closer than the 14 between pieces of the row.
QWidget *stack(std::initializer_list<QWidget *> widgets)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (QWidget *widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return holder;
}

// Without focus, a click on the combo box leaves the keyboard with whatever had it before.
QComboBox *picker(const QStringList &titles, int width)
{
    auto *combo = new QComboBox;
    combo->addItems(titles);
    combo->setFixedWidth(width);
    combo->setFocusPolicy(Qt::NoFocus);
    return combo;
}

QCheckBox *toggle(const QString &title, const QString &tip = {})
{
    auto *box = new QCheckBox(title);
    box->setFocusPolicy(Qt::NoFocus);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!tip.isEmpty())
        box->setToolTip(tip);
    return box;
}

// QCheckBox::toggled fires for changes made by the program too, so without the blocker a refresh
// would write the setting it has just read. The box still repaints, since only its signals are
// held back.
void setChecked(QCheckBox *box, bool on)
{
    if (box->isChecked() != on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
}

// An index of -1 clears the choice instead of leaving a stale one on show.
void setIndex(QComboBox *combo, int index)
{
    if (combo->currentIndex() != index) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
}

// The position of a value in allCases<E>(), used as its combo box index. The pickers map an index
// back through the same list, so their titles must stand in that order.
template <typename E>
int indexOf(E value)
{
    return int(allCases<E>().indexOf(value));
}

} // namespace

// build() has to come first, because refresh() uses m_title and m_hint without a null check. The
// closing refresh() fills in the values and hides what does not apply, so the row is right before
// the first change arrives.
ToolOptions::ToolOptions(ToolSettings &settings, StampStore &store, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_store(store)
{
    build();
    connect(&settings, &ToolSettings::changed, this, &ToolOptions::refresh);
    refresh();
}

// Tools not named here use 1 to 100, the range the slider is also built with. The size refresher
// applies the result when the active tool changes, so a switch from a brush to the loupe moves the
// ends from 1 and 100 to 60 and 400.
std::pair<double, double> ToolOptions::sizeRange(Tool tool)
{
    switch (tool) {
    case Tool::marker: return {12, 160};
    case Tool::redact: return {4, 60};
    case Tool::loupe: return {60, 400};
    case Tool::stamp: return {8, 800};
    default: return {1, 100};
    }
}

// Redaction shows its size as a strength. In the solid style the piece is hidden even when
// hasSize() is true for the tool.
bool ToolOptions::showsSize(const ToolSettings &settings)
{
    const Tool a = settings.activeTool();
    return hasSize(a) && !(a == Tool::redact && settings.redactStyle() == RedactStyle::solid);
}

QString ToolOptions::multipleObjectsHint()
{
    return QStringLiteral("Drag or use arrow keys to move them together · ⇧-click adds or removes one · colors and "
                          "options change all · ⌫ deletes");
}

QString ToolOptions::editingHint()
{
    return QStringLiteral(
        "Drag to move, drag a dot to resize · colors and options change it · Ctrl ignores the guides · ⌫ deletes");
}

// Registers one piece. The object name is the key that pieceNames(), shownPieces() and piece()
// work with, so it should be unique. The row owns the widget as its parent, and m_pieces keeps
// only a plain pointer. The order of the calls becomes the order on screen, since build() fills
// the layout from m_pieces at its end.
void ToolOptions::add(QWidget *widget, const char *name, std::function<bool()> shows)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setParent(this);
    m_pieces.append({widget, std::move(shows)});
}

// Builds the three parts and also hands back, through `refresher`, the closure that updates them.
// The closure calls `read` once and uses that one value for both slider and text, so they cannot
// disagree. The parts are named from `name`: "tolerance" gives toleranceSlider and toleranceValue.
QWidget *ToolOptions::valueStack(const char *label, double minimum, double maximum, int sliderWidth, int valueWidth,
                                 const char *name, std::function<void(double)> write,
                                 std::function<void()> &refresher, std::function<double()> read,
                                 std::function<QString(double)> text)
{
    auto *slider = new ValueSlider(minimum, maximum);
    slider->setObjectName(QString::fromLatin1(name) + QStringLiteral("Slider"));
    slider->setFixedWidth(sliderWidth);
    connect(slider, &ValueSlider::valueEdited, this, std::move(write));
    auto *value = new QLabel;
    value->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
    // Digits of equal width, right alignment and a fixed width keep the number from shifting its
    // neighbours as it grows, say from 9 to 100 during a drag.
    value->setFont(monospacedDigitFont(13));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFixedWidth(valueWidth);
    refresher = [slider, value, read = std::move(read), text = std::move(text)] {
        const double v = read();
        slider->setDoubleValue(v);
        value->setText(text(v));
    };
    return stack({fixedLabel(QString::fromLatin1(label)), slider, value});
}

// Called once, from the constructor. The closures made here hold the settings by reference, and
// the destructor uses them as well, so the settings must outlive the row.
void ToolOptions::build()
{
    ToolSettings &s = m_settings;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(14);
    setFixedHeight(28);

    // Both closures ask the settings anew at each call. They are copied into the predicates and
    // refreshers, because these locals are gone when build() returns.
    const auto active = [&s] { return s.activeTool(); };
    const auto editing = [&s] { return s.objectKind().has_value(); };

    // 1. The title.
    m_title = new QLabel;
    m_title->setFont(uiFont(13, QFont::DemiBold));
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    add(m_title, "title", [] { return true; });

    // 2. The redaction style.
    QStringList redactTitles;
    // The order must match allCases<RedactStyle>(), as the index alone links a title to its style,
    // for reading and for writing.
    for (const char *t : {"Pixelate", "Blur", "Solid (left color)"})
        redactTitles << QString::fromLatin1(t);
    auto *redaction = picker(redactTitles, 140);
    redaction->setToolTip(QStringLiteral(
        "Solid hides best: strong pixelation or blur of large text can sometimes still be guessed."));
    // QComboBox::activated comes only from the user's choice, not from setCurrentIndex(). The
    // range check keeps an index without a matching case from reaching the subscript.
    connect(redaction, &QComboBox::activated, this, [&s](int i) {
        if (i >= 0 && i < allCases<RedactStyle>().size())
            s.setRedactStyle(allCases<RedactStyle>()[i]);
    });
    m_refreshers.append([redaction, &s] { setIndex(redaction, indexOf(s.redactStyle())); });
    add(redaction, "redaction", [active] { return active() == Tool::redact; });

    // 3. The stamp.
    add(new StampButton(s, m_store), "stamp", [active] { return active() == Tool::stamp; });

    // 4. The size.
    m_sizeLabel = fixedLabel(QString());
    m_sizeSlider = new ValueSlider(1, 100);
    m_sizeSlider->setObjectName(QStringLiteral("sizeSlider"));
    connect(m_sizeSlider, &ValueSlider::valueEdited, this, [&s](double v) { s.setSize(v); });
    // Field and slider read and write the same s.size(). An edit in one reaches the other through
    // the refresher below.
    m_sizeField = new NumberField([&s] { return s.size(); }, [&s](double v) { s.setSize(v); }, 40);
    m_sizeField->setObjectName(QStringLiteral("sizeField"));
    m_refreshers.append([this, &s, active, editing] {
        const Tool a = active();
        m_sizeLabel->setText(isShape(a) || a == Tool::bubble ? QStringLiteral("Width")
                             : a == Tool::redact             ? QStringLiteral("Strength")
                                                             : QStringLiteral("Size"));
        // The range must be set before the value, because the slider holds a value to its current
        // range. With 1 to 100 left over from another tool, a loupe size of 250 would show at 100.
        // An unchanged range is left alone.
        const auto [minimum, maximum] = sizeRange(a);
        if (m_sizeSlider->minimumValue() != minimum || m_sizeSlider->maximumValue() != maximum)
            m_sizeSlider->setDoubleRange(minimum, maximum);
        // The slider gives up 30 pixels while objects are edited. Its actual width can match by
        // chance without being fixed, so the minimum width is compared too; when both match, no
        // new layout is asked for.
        const int width = editing() ? 80 : 110;
        if (m_sizeSlider->width() != width || m_sizeSlider->minimumWidth() != width)
            m_sizeSlider->setFixedWidth(width);
        m_sizeSlider->setDoubleValue(s.size());
        m_sizeField->refresh();
    });
    add(stack({m_sizeLabel, m_sizeSlider, m_sizeField}), "size", [&s] { return showsSize(s); });

    // 5. The number of the one step marker being edited.
    m_markerLabel = fixedLabel(QString());
    m_markerStepper = new Stepper(1, 999);
    // The stepper works in doubles and the marker number is an integer, hence the casts both ways.
    connect(m_markerStepper, &Stepper::stepped, this, [&s](double v) { s.setMarkerNumber(std::int64_t(v)); });
    m_refreshers.append([this, &s] {
        m_markerLabel->setText(QStringLiteral("Number ") + QString::number(s.markerNumber()));
        m_markerStepper->setValue(double(s.markerNumber()));
    });
    // Needs exactly one edited marker: with two selected there would be no single number to show,
    // so the piece hides.
    add(stack({m_markerLabel, m_markerStepper}), "markerNumber",
        [&s, active, editing] { return active() == Tool::marker && editing() && s.objectCount() == 1; });

    // 6. The shape style (the stamp's own for a drawn stamp).
    auto *style = picker({QStringLiteral("Outline"), QStringLiteral("Fill"), QStringLiteral("Outline + Fill")}, 130);
    connect(style, &QComboBox::activated, this, [&s](int i) {
        if (i >= 0 && i < allCases<ShapeStyle>().size())
            s.setStyle(allCases<ShapeStyle>()[i]);
    });
    m_refreshers.append([style, &s] { setIndex(style, indexOf(s.style())); });
    add(style, "shapeStyle", [&s, active] {
        const Tool a = active();
        return isBoxShape(a) || (a == Tool::stamp && !s.stamp().picture);
    });

    // 7. Dashed.
    auto *dashed = toggle(QStringLiteral("Dashed"));
    connect(dashed, &QCheckBox::toggled, this, [&s](bool on) { s.setDashed(on); });
    m_refreshers.append([dashed, &s] { setChecked(dashed, s.dashed()); });
    add(dashed, "dashed", [active] { return isShape(active()); });

    // 8. The bubble's style and corners.
    add(new BubbleControls(s), "bubble", [active] { return active() == Tool::bubble; });

    // 9. Tolerance, then Connected only.
    std::function<void()> toleranceRefresh;
    QWidget *tolerance = valueStack("Tolerance", 0, 255, 110, 28, "tolerance", [&s](double v) { s.setTolerance(v); },
                                    toleranceRefresh, [&s] { return s.tolerance(); }, &NumberField::truncatedText);
    // Has to follow valueStack(), which fills toleranceRefresh in. The list stores a copy, and a
    // copy taken earlier would be an empty function that throws when refresh() calls it. The blur
    // and magnify refreshers keep the same order.
    m_refreshers.append(toleranceRefresh);
    add(tolerance, "tolerance", [active] { return usesTolerance(active()); });
    auto *contiguous = toggle(QStringLiteral("Connected only"));
    connect(contiguous, &QCheckBox::toggled, this, [&s](bool on) { s.setContiguous(on); });
    m_refreshers.append([contiguous, &s] { setChecked(contiguous, s.contiguous()); });
    add(contiguous, "connectedOnly", [active] { return usesTolerance(active()); });

    // 10. The blur brush's strength.
    std::function<void()> blurRefresh;
    QWidget *blur = valueStack("Strength", 1, 40, 90, 24, "blurStrength", [&s](double v) { s.setBlurStrength(v); },
                               blurRefresh, [&s] { return s.blurStrength(); }, &NumberField::truncatedText);
    m_refreshers.append(blurRefresh);
    add(blur, "blurStrength", [active] { return active() == Tool::blur; });

    // 11. The selection commands.
    const struct {
        const char *name;
        const char *title;
        const char *selector;
        const char *tip;
    } commands[] = {{"selectAll", "Select All", "selectAll:", nullptr},
                    {"invert", "Invert", "invertSelection:", "Selects what is not selected now (Ctrl+Shift+I)"},
                    {"deselect", "Deselect", "deselect:", nullptr}};
    // These buttons mirror no setting, so they have no refresher; a click only sends a command.
    for (const auto &command : commands) {
        auto *button = new QPushButton(QString::fromLatin1(command.title));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // A null tip means no tooltip, and must not reach the string conversion as if it were
        // text.
        if (command.tip)
            button->setToolTip(QString::fromLatin1(command.tip));
        // Captured by value, since the local table no longer exists when a click arrives.
        const QString selector = QString::fromLatin1(command.selector);
        connect(button, &QPushButton::clicked, this, [selector] { CommandRouter::shared().sendAction(selector); });
        add(button, command.name, [active] { return isSelection(active()); });
    }

    // 12. The magnifier's enlargement.
    std::function<void()> magnifyRefresh;
    // The value reads with one decimal and a multiplication sign, so 2.5 shows as "2.5×". The
    // slider underneath still moves in finer steps than the text shows.
    QWidget *magnify = valueStack(
        "Enlarge", 1.5, 8, 90, 34, "magnify", [&s](double v) { s.setMagnify(v); }, magnifyRefresh,
        [&s] { return s.magnify(); },
        [](double v) { return QString::number(v, 'f', 1) + QChar(0x00D7); });
    m_refreshers.append(magnifyRefresh);
    add(magnify, "magnify", [active] { return active() == Tool::loupe; });

    // 13. The crop frame's shape, and Crop.
    QStringList cropTitles;
    // The titles come from the same list the index is looked up in, so a new CropShape takes its
    // place in the picker without a change here.
    for (CropShape shape : allCases<CropShape>())
        cropTitles << ::title(shape);
    auto *crop = picker(cropTitles, 140);
    connect(crop, &QComboBox::activated, this, [&s](int i) {
        if (i >= 0 && i < allCases<CropShape>().size())
            s.setCropShape(allCases<CropShape>()[i]);
    });
    m_refreshers.append([crop, &s] { setIndex(crop, indexOf(s.cropShape())); });
    add(crop, "cropShape", [active] { return active() == Tool::crop; });
    auto *apply = new QPushButton(QStringLiteral("Crop"));
    apply->setFocusPolicy(Qt::NoFocus);
    apply->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(apply, &QPushButton::clicked, this, [] { CommandRouter::shared().sendAction(QStringLiteral("applyCrop:")); });
    add(apply, "crop", [active] { return active() == Tool::crop; });

    // 14. The font.
    add(new FontControls(s), "font", [active] { return hasText(active()); });

    // 15. The look of new objects.
    add(new LookButton(s), "look", [active] { return addsObject(active()); });

    // 16, 17. Smooth or soft edges.
    auto *smooth = toggle(QStringLiteral("Smooth edges"));
    connect(smooth, &QCheckBox::toggled, this, [&s](bool on) { s.setAntialias(on); });
    m_refreshers.append([smooth, &s] { setChecked(smooth, s.antialias()); });
    add(smooth, "smoothEdges", [active] {
        const Tool a = active();
        return a == Tool::brush || a == Tool::eraser || a == Tool::blur;
    });
    auto *soft = toggle(QStringLiteral("Soft edges"),
                        QStringLiteral("Takes the old background out of the border pixels, so no colored fringe is left."));
    connect(soft, &QCheckBox::toggled, this, [&s](bool on) { s.setAntialias(on); });
    m_refreshers.append([soft, &s] { setChecked(soft, s.antialias()); });
    add(soft, "softEdges", [active] { return active() == Tool::cutout; });

    // 18. The arrangement of the objects being edited.
    m_align = new AlignButtons(std::max(1, s.objectCount()));
    m_refreshers.append([this, &s] { m_align->setCount(s.objectCount()); });
    add(m_align, "arrangement", editing);

    // 19, 20. Editable, New layer.
    auto *editable = toggle(
        QStringLiteral("Editable"),
        QStringLiteral("On: click it with the Move tool later to change it. Off: it becomes pixels at once."));
    connect(editable, &QCheckBox::toggled, this, [&s](bool on) { s.setKeepsObjects(on); });
    m_refreshers.append([editable, &s] { setChecked(editable, s.keepsObjects()); });
    // This option and "New layer" concern what the tool adds next, so both hide while existing
    // objects are edited.
    add(editable, "editable", [active, editing] { return canStayEditable(active()) && !editing(); });
    auto *newLayer = toggle(QStringLiteral("New layer"),
                            QStringLiteral("What this tool adds goes on a layer of its own, the same one until you "
                                           "choose another tool (Layer ▸ Add on a New Layer)"));
    connect(newLayer, &QCheckBox::toggled, this, [&s](bool on) { s.setAddsOnNewLayer(on); });
    m_refreshers.append([newLayer, &s] { setChecked(newLayer, s.addsOnNewLayer()); });
    add(newLayer, "newLayer", [active, editing] { return addsObject(active()) && !editing(); });

    // 21. The hint.
    m_hint = new HintLabel;
    add(m_hint, "hint", [] { return true; });

    // Filled last, when m_pieces is complete. Only the hint has a stretch of 1, so it takes up the
    // spare width and the other pieces stay packed to the left.
    for (const Piece &piece : std::as_const(m_pieces))
        row->addWidget(piece.widget, piece.widget == m_hint ? 1 : 0, Qt::AlignVCenter);
}

// Values are set before visibility, so a piece that appears already reads correctly. It must
// change only the controls and never the settings, whose changed signal calls it.
void ToolOptions::refresh()
{
    const Tool a = m_settings.activeTool();
    const int count = m_settings.objectCount();
    const bool editing = m_settings.objectKind().has_value();
    // The count is tested first, because several objects are also an edit: three give "3 Objects",
    // while one gives "Edit " and the tool's title. The hint below chooses in the same order.
    m_title->setText(count >= 2 ? QString::number(count) + QStringLiteral(" Objects")
                     : editing  ? QStringLiteral("Edit ") + ::title(a)
                                : ::title(a));
    colourTitle();
    m_hint->setText(count >= 2 ? multipleObjectsHint() : editing ? editingHint() : ::hint(a));
    for (const auto &refresher : std::as_const(m_refreshers))
        refresher();
    for (const Piece &piece : std::as_const(m_pieces)) {
        const bool shows = piece.shows();
        // isVisibleTo(this) tells whether the piece would show if the row did. isVisible() would
        // be false for each piece while the row itself is hidden, and the comparison would
        // mislead. Pieces already in the right state are not touched.
        if (piece.widget->isVisibleTo(this) != shows)
            piece.widget->setVisible(shows);
    }
}

// Resolves the accent against the row's own palette, so a new palette gives a new title colour. It
// runs on each refresh, and the early return spares the label a palette change when the colour is
// the same.
void ToolOptions::colourTitle()
{
    const QColor accent = Palette::accent.resolve(palette());
    if (m_title->palette().color(QPalette::WindowText) == accent)
        return;
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, accent);
    m_title->setPalette(titlePalette);
}

void ToolOptions::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before build() has made the title, hence the null check. Setting
    // the label's palette sends no such event to the row, so this does not call itself again.
    if (event->type() == QEvent::PaletteChange && m_title)
        colourTitle();
}

QStringList ToolOptions::pieceNames() const
{
    QStringList names;
    for (const Piece &piece : m_pieces)
        names << piece.widget->objectName();
    return names;
}

// Judged relative to the row, so the answer also holds while the window is not on screen.
QStringList ToolOptions::shownPieces() const
{
    QStringList names;
    for (const Piece &piece : m_pieces)
        if (piece.widget->isVisibleTo(this))
            names << piece.widget->objectName();
    return names;
}

// Looks at the pieces alone, not at the controls inside a stack: "size" is found, "sizeSlider"
// gives null.
QWidget *ToolOptions::piece(const QString &name) const
{
    for (const Piece &piece : m_pieces)
        if (piece.widget->objectName() == name)
            return piece.widget;
    return nullptr;
}

// The base class deletes the child controls only after m_pieces and m_refreshers are destroyed. A
// change they caused at that point would otherwise send refresh() through dead lists.
ToolOptions::~ToolOptions()
{
    disconnect(&m_settings, nullptr, this, nullptr);
}
