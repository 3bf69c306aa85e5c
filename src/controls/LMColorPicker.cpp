/*
 * Edits one target colour of the settings through a field, sliders, a hex text, saved and recent
 * dots and a screen sampler. The state is four numbers: hue, saturation, brightness and alpha.
 * load() fills them from a colour without touching the settings; write() builds the colour from
 * them and hands it to the settings. Most choices do the one and then the other, while the field
 * and sliders set their numbers and only write. Changes from elsewhere come in through
 * published(), which has to tell them from the picker's own.
 */
#include "controls/LMColorPicker.h"

#include "controls/ColorSlider.h"
#include "controls/Dot.h"
#include "controls/HsvColor.h"
#include "controls/SaturationField.h"
#include "controls/SegmentedControl.h"
#include "controls/Swatch.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "platform/Rounding.h"
#include "platform/sampler/ScreenColorSampler.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int fieldWidth = 248;
constexpr int gridColumns = 8;

} // namespace

// The original and the current colour side by side; a click on the original takes it back.
class SwatchPair : public QWidget {
public:
    explicit SwatchPair(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(56, 24); }

    // Called on a press on the left half; it may be empty, in which case the press does nothing.
    std::function<void()> onOriginal;

    void setColors(const QColor &original, const QColor &current)
    {
        if (original == m_original && current == m_current)
            return;
        m_original = original;
        m_current = current;
        update();
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            // Only the left half has a tip. Its rectangle is passed along so that the tip goes
            // away once the pointer crosses to the right half, and true is returned for both
            // halves, as the request is dealt with here.
            if (help->pos().x() < width() / 2)
                QToolTip::showText(help->globalPos(), QStringLiteral("Original color (click to go back)"), this,
                                   QRect(0, 0, width() / 2, height()));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && event->position().x() < width() / 2.0 && onOriginal)
            onOriginal();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath whole;
        whole.addRoundedRect(QRectF(rect()), 5, 5);
        QPainterPath left;
        left.addRect(QRectF(0, 0, width() / 2.0, height()));
        QPainterPath right;
        right.addRect(QRectF(width() / 2.0, 0, width() / 2.0, height()));
        // Each half is cut out of the rounded whole, so the outer corners are round and the seam
        // in the middle is straight.
        paintSwatch(painter, whole.intersected(left), m_original);
        paintSwatch(painter, whole.intersected(right), m_current);
        QColor outline = primaryLabel(palette());
        outline.setAlphaF(0.25f);
        QPainterPath edge;
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        painter.strokePath(edge, QPen(outline, 1));
    }

private:
    QColor m_original = Qt::black;
    QColor m_current = Qt::black;
};

namespace {

// The plus at the end of My Colors: a dashed circle round a plus sign.
class PlusCoin : public QAbstractButton {
public:
    PlusCoin()
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(20, 20);
        setToolTip(QStringLiteral("Save the current color"));
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor secondary = secondaryLabel(palette());
        // A flat cap keeps the dashes at 3 and the gaps at 2. QPen's default square cap would add
        // half a point at each end of a dash, making them 4 and 1.
        QPen dashed(secondary, 1, Qt::SolidLine, Qt::FlatCap);
        dashed.setDashPattern({3, 2});
        painter.setPen(dashed);
        painter.drawEllipse(QRectF(0.5, 0.5, 19, 19));
        paintSymbol(painter, QStringLiteral("plus"), QRectF(5, 5, 10, 10), primaryLabel(palette()));
    }
};

QPushButton *symbolButton(const QString &symbol, const QString &help)
{
    auto *button = new QPushButton;
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    // In a dialog a push button can otherwise become the default and be pressed by Return, the key
    // that commits the hex field.
    button->setAutoDefault(false);
    return button;
}

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(uiFont(11, QFont::DemiBold));
    return label;
}

// A dot or the plus may be what was clicked: it goes once its click is over.
void discard(QLayoutItem *item)
{
    if (QWidget *widget = item->widget()) {
        widget->hide();
        // Taken out of the grid at once but deleted only when control is back in the event loop,
        // since the click that led here may still be running inside this widget. The lost parent
        // is also how plusButton() knows an old plus.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    // takeAt() hands over the layout item, and deleting it doesn't delete its widget.
    delete item;
}

// The lists as text, by which the rebuild methods see whether anything visible has changed.
QStringList hexes(const QList<QColor> &colors)
{
    QStringList list;
    for (const QColor &c : colors)
        list.append(hexString(c));
    return list;
}

} // namespace

// Builds the controls from top to bottom, then connects to the settings, fills the two colour
// lists and loads the target's colour. The children go by their own callbacks to write(), to
// load() or straight to the settings.
LMColorPicker::LMColorPicker(ToolSettings &settings, ColorTarget target, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_target(target)
{
    setFont(uiFont(12));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    // The picker takes its layout's size, so it grows and shrinks as rows of dots come and go or
    // the recent part hides.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    QStringList titles;
    for (ColorTarget t : allCases<ColorTarget>())
        titles.append(rawValue(t) + QStringLiteral(" Color"));
    m_targets = new SegmentedControl(titles, fieldWidth);
    m_targets->setFont(uiFont(10));
    m_targets->setCurrentIndex(int(allCases<ColorTarget>().indexOf(target)));
    // Segment number and target are matched through the order of allCases(), the same order the
    // titles were made in. An index outside the list falls back to left.
    connect(m_targets, &SegmentedControl::indexChosen, this,
            [this](int index) { setTarget(allCases<ColorTarget>().value(index, ColorTarget::left)); });
    stack->addWidget(m_targets);

    m_field = new SaturationField(QSize(fieldWidth, 150));
    // The field gives only saturation and brightness; hue and opacity stay as they are.
    m_field->onPick = [this](double s, double b) {
        m_sat = s;
        m_bri = b;
        write();
    };
    stack->addWidget(m_field);

    m_hueSlider = new ColorSlider(ColorSlider::Track::hue, fieldWidth);
    m_hueSlider->onDrag = [this](double v) {
        // Kept below 1, the end of HsvColor's hue range: at 1 color() turns round to hue 0.
        m_hue = v >= 0.9999 ? 0.9999 : v;
        write();
    };
    stack->addWidget(m_hueSlider);
    m_opacitySlider = new ColorSlider(ColorSlider::Track::opacity, fieldWidth);
    m_opacitySlider->onDrag = [this](double v) {
        m_alpha = v;
        write();
    };
    stack->addWidget(m_opacitySlider);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_swatches = new SwatchPair;
    // Goes back to the colour loaded with the target and publishes it. m_original itself stays, so
    // this can be done again after more edits.
    m_swatches->onOriginal = [this] {
        load(m_original);
        write();
    };
    row->addWidget(m_swatches);
    m_hexField = new QLineEdit;
    m_hexField->setPlaceholderText(QStringLiteral("#RRGGBB"));
    m_hexField->setFont(monospacedFont(12));
    m_hexField->setFixedWidth(96);
    connect(m_hexField, &QLineEdit::returnPressed, this, &LMColorPicker::commitHex);
    row->addWidget(m_hexField);
    row->addStretch(1);
    m_transparent = symbolButton(QStringLiteral("checkerboard.rectangle"), QStringLiteral("Transparent: paint see-through"));
    connect(m_transparent, &QPushButton::clicked, this, [this] {
        load(transparentColor());
        write();
    });
    row->addWidget(m_transparent);
    m_eyedropper = symbolButton(QStringLiteral("eyedropper"), QStringLiteral("Pick a color from anywhere on screen"));
    connect(m_eyedropper, &QPushButton::clicked, this, &LMColorPicker::pickFromScreen);
    row->addWidget(m_eyedropper);
    stack->addLayout(row);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    stack->addWidget(divider);

    auto *mine = new QHBoxLayout;
    mine->addWidget(heading(QStringLiteral("My Colors")));
    mine->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save Color"));
    m_save->setFont(uiFont(11));
    m_save->setToolTip(QStringLiteral("Add this color to My Colors"));
    m_save->setFocusPolicy(Qt::NoFocus);
    m_save->setAutoDefault(false);
    // Only the settings are told; the new dot appears when customColorsChanged runs
    // rebuildCustoms().
    connect(m_save, &QPushButton::clicked, this, [this] { m_settings.addCustomColor(currentColor()); });
    mine->addWidget(m_save);
    stack->addLayout(mine);

    m_customGrid = new QWidget;
    m_customLayout = new QGridLayout(m_customGrid);
    m_customLayout->setContentsMargins(0, 0, 0, 0);
    m_customLayout->setHorizontalSpacing(6);
    m_customLayout->setVerticalSpacing(6);
    m_customLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps the columns in place when a row isn't full. Eight columns of 22 and seven gaps of 6
    // make 218, which fits in the 248 of the field.
    for (int c = 0; c < gridColumns; ++c)
        m_customLayout->setColumnMinimumWidth(c, 22);
    stack->addWidget(m_customGrid);

    m_recent = new QWidget;
    auto *recentStack = new QVBoxLayout(m_recent);
    recentStack->setContentsMargins(0, 0, 0, 0);
    recentStack->setSpacing(10);
    recentStack->addWidget(heading(QStringLiteral("Recent")));
    m_recentRow = new QHBoxLayout;
    m_recentRow->setSpacing(6);
    m_recentRow->setAlignment(Qt::AlignLeft);
    recentStack->addLayout(m_recentRow);
    stack->addWidget(m_recent);

    // One signal for each colour, each passing its own target, so published() can drop those this
    // picker isn't editing.
    connect(&settings, &ToolSettings::primaryChanged, this, [this] { published(ColorTarget::left); });
    connect(&settings, &ToolSettings::secondaryChanged, this, [this] { published(ColorTarget::right); });
    connect(&settings, &ToolSettings::backChanged, this, [this] { published(ColorTarget::back); });
    connect(&settings, &ToolSettings::textColorChanged, this, [this] { published(ColorTarget::text); });
    connect(&settings, &ToolSettings::customColorsChanged, this, &LMColorPicker::rebuildCustoms);
    connect(&settings, &ToolSettings::recentColorsChanged, this, &LMColorPicker::rebuildRecents);

    m_shownCustoms = QStringList{QStringLiteral("-")};  // so the first build runs
    m_shownRecents = QStringList{QStringLiteral("-")};
    rebuildCustoms();
    rebuildRecents();
    // Shown: the target's colour is the original and is loaded.
    m_original = targetColor(settings, target);
    // Only loaded, not written: opening the picker must not count as choosing a colour, which for
    // the back fill would also turn the fill on.
    load(m_original);
    // The content's width plus the left and right margins of 12.
    setFixedWidth(fieldWidth + 24);
}

QString LMColorPicker::hex() const
{
    return m_hexField->text();
}

QWidget *LMColorPicker::swatches() const
{
    return m_swatches;
}

// Worked out anew from the four numbers on each call, so there is no stored colour that could fall
// out of step with them.
QColor LMColorPicker::currentColor() const
{
    return HsvColor{m_hue, m_sat, m_bri, m_alpha}.color();
}

// Takes a colour apart and shows it without telling the settings. With hue 0.6 chosen, loading a
// grey leaves m_hue at 0.6, so raising the saturation afterwards gives blue again. The same test
// keeps the −1 that HsvColor gives a grey out of m_hue.
void LMColorPicker::load(const QColor &color)
{
    const HsvColor hsv = HsvColor::of(color);
    // A grey, black or white has no hue of its own: the chosen one stays.
    if (hsv.saturation > 0.0001 && hsv.brightness > 0.0001)
        m_hue = hsv.hue;
    m_sat = hsv.saturation;
    m_bri = hsv.brightness;
    m_alpha = hsv.alpha;
    m_hexField->setText(hexString(color.toRgb()));
    refresh();
}

// Publishes the four numbers. m_lastWritten has to be set before the setter is called, because the
// settings' signal can reach published() while the setter is still running. Taken for a foreign
// change, the echo would be loaded and the numbers worked out again from the colour: at brightness
// 0 that is black, and the chosen saturation would be lost.
void LMColorPicker::write()
{
    const QColor color = currentColor();
    m_hexField->setText(hexString(color));
    // Taken from the very colour handed to the setter, so its echo is known for what it is.
    m_lastWritten = hexString(color);
    refresh();
    chooseTargetColor(m_settings, m_target, color);
}

// Brings the field, sliders and swatches in line with the numbers. It writes nothing to the
// settings, so load() can use it too. The hex text isn't touched here; load() and write() set it
// themselves.
void LMColorPicker::refresh()
{
    m_field->showColor(m_hue, m_sat, m_bri);
    m_hueSlider->setValue(m_hue);
    m_opacitySlider->setValue(m_alpha);
    const QColor current = currentColor();
    m_opacitySlider->setTrackColor(current);
    // An alpha of 0.25 shows as “Opacity 25%”.
    const QString tip = QStringLiteral("Opacity %1%").arg(Rounding::roundToInt(m_alpha * 100));
    if (m_opacitySlider->toolTip() != tip)
        m_opacitySlider->setToolTip(tip);
    m_swatches->setColors(m_original, current);
}

// Switches to another colour of the settings. That colour becomes the new original, so the left
// swatch never takes back a colour of the former target, and nothing is written.
void LMColorPicker::setTarget(ColorTarget target)
{
    m_target = target;
    m_targets->setCurrentIndex(int(allCases<ColorTarget>().indexOf(target)));
    m_original = targetColor(m_settings, target);
    load(m_original);
}

// Runs for changes made here as well as elsewhere, for instance by swapping the colours. A value
// with the hex text of the last write is taken for the echo of that write and skipped; any other
// is loaded. m_original stays, so the left swatch still leads back to where the editing began.
void LMColorPicker::published(ColorTarget target)
{
    if (target != m_target)
        return;
    const QColor &value = targetColor(m_settings, target);
    if (hexString(value) != m_lastWritten)
        load(value);
}

void LMColorPicker::commitHex()
{
    // Text that gives no colour changes nothing, and the field goes back to the hex of the current
    // colour.
    if (const std::optional<QColor> color = colorFromHex(m_hexField->text())) {
        load(*color);
        write();
        return;
    }
    m_hexField->setText(hexString(currentColor()));
}

void LMColorPicker::pickFromScreen()
{
    // The sampler gets a callback that may run after the popover has closed and the picker is
    // gone; the guarded pointer is null then. An empty answer leaves the colour as it was.
    QPointer<LMColorPicker> self(this);
    ScreenColorSampler::show([self](std::optional<QColor> color) {
        // Only while the picker is still there to take it.
        if (!self || !color)
            return;
        self->load(*color);
        self->write();
    });
}

// What a click on a saved or recent dot does: the colour is shown first and then set for the
// current target.
void LMColorPicker::choose(const QColor &color)
{
    load(color);
    write();
}

// Makes a dot for either list; the caller supplies what its context menu does. The handlers hold
// the colour by value, because the list it came from can change while the dot is still there. The
// menu's place is turned into screen coordinates, as popup() needs them.
Dot *LMColorPicker::makeDot(const QColor &color, const std::function<void(QPoint)> &menu)
{
    auto *dot = new Dot(color);
    const QString text = hexString(color);
    dot->setToolTip(text);
    dot->setAccessibleName(text);
    dot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dot, &Dot::clicked, this, [this, color] { choose(color); });
    connect(dot, &Dot::customContextMenuRequested, this, [dot, menu](QPoint at) { menu(dot->mapToGlobal(at)); });
    return dot;
}

// Builds the whole grid anew whenever the saved colours change. The dots can't be kept and
// patched, since each one's menu holds its index in the list, and after a removal the later
// indexes would be wrong. An unchanged list returns early and keeps its dots.
void LMColorPicker::rebuildCustoms()
{
    const QList<QColor> &colors = m_settings.customColors();
    const QStringList shown = hexes(colors);
    if (shown == m_shownCustoms)
        return;
    m_shownCustoms = shown;
    while (QLayoutItem *item = m_customLayout->takeAt(0))
        discard(item);
    int i = 0;
    for (; i < colors.size(); ++i) {
        const QColor color = colors[i];
        Dot *dot = makeDot(color, [this, i, color](QPoint at) { customMenu(i, color, at); });
        // With 8 columns, colour 10 goes to row 1, column 2, counting from 0.
        m_customLayout->addWidget(dot, i / gridColumns, i % gridColumns, Qt::AlignCenter);
    }
    // i is now the first free place. With 21 colours the plus takes place 21, in row 2, column 5;
    // from 22 colours on there is none.
    if (colors.size() <= 21) {
        auto *plus = new PlusCoin;
        m_plus = plus;
        connect(plus, &QAbstractButton::clicked, this, [this] { m_settings.addCustomColor(currentColor()); });
        m_customLayout->addWidget(plus, i / gridColumns, i % gridColumns, Qt::AlignCenter);
    }
}

// Like rebuildCustoms(), but in one row and without indexes, since the menu of a recent colour
// needs only the colour.
void LMColorPicker::rebuildRecents()
{
    const QList<QColor> &colors = m_settings.recentColors();
    const QStringList shown = hexes(colors);
    if (shown == m_shownRecents)
        return;
    m_shownRecents = shown;
    while (QLayoutItem *item = m_recentRow->takeAt(0))
        discard(item);
    for (const QColor &color : colors)
        m_recentRow->addWidget(makeDot(color, [this, color](QPoint at) { recentMenu(color, at); }));
    // An empty list hides the heading along with the row.
    m_recent->setVisible(!colors.isEmpty());
}

void LMColorPicker::customMenu(int index, const QColor &color, QPoint global)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. As a
    // child of the picker it also goes if the picker goes first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ToolSettings *settings = &m_settings;
    QPointer<LMColorPicker> self(this);
    menu->addAction(QStringLiteral("Use as Left Color"), menu, [settings, color] { settings->setPrimary(color); });
    menu->addAction(QStringLiteral("Use as Right Color"), menu, [settings, color] { settings->setSecondary(color); });
    menu->addAction(QStringLiteral("Use as Back Fill"), menu, [settings, color] { settings->setBack(color); });
    menu->addAction(QStringLiteral("Use as Text Color"), menu, [settings, color] { settings->setTextColor(color); });
    // Replaces the entry with the picker's colour at the moment of the choice, not at the opening
    // of the menu. The actions change only the settings; the grid and the shown colour follow
    // through their signals.
    menu->addAction(QStringLiteral("Replace with Current Color"), menu, [settings, self, index] {
        if (self)
            settings->replaceCustomColor(index, self->currentColor());
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), menu, [settings, index] { settings->removeCustomColor(index); });
    menu->popup(global);
}

void LMColorPicker::recentMenu(const QColor &color, QPoint global)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ToolSettings *settings = &m_settings;
    menu->addAction(QStringLiteral("Save to My Colors"), menu, [settings, color] { settings->addCustomColor(color); });
    menu->popup(global);
}

// Null when the grid holds no plus. m_plus can still point to an old plus that waits for its
// deletion, and the parent test leaves that one out.
QAbstractButton *LMColorPicker::plusButton() const
{
    return m_plus && m_plus->parentWidget() == m_customGrid ? m_plus.data() : nullptr;
}

// In the order of the saved colours, because the grid is filled from first to last. The cast
// passes over the plus, which isn't a Dot.
QList<Dot *> LMColorPicker::customDots() const
{
    QList<Dot *> dots;
    for (int i = 0; i < m_customLayout->count(); ++i)
        if (auto *dot = qobject_cast<Dot *>(m_customLayout->itemAt(i)->widget()))
            dots.append(dot);
    return dots;
}

// In the order of the recent colours, read from the row itself, so dots already discarded are not
// among them.
QList<Dot *> LMColorPicker::recentDots() const
{
    QList<Dot *> dots;
    for (int i = 0; i < m_recentRow->count(); ++i)
        if (auto *dot = qobject_cast<Dot *>(m_recentRow->itemAt(i)->widget()))
            dots.append(dot);
    return dots;
}
