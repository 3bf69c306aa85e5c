/*
 * Builds the Tools and Colors menus from command actions: one helper makes an item and aims it,
 * and its caller adds the argument, as data or as a tag. The tool, size and colour lists are made
 * on first use and shared by all menus, the tools being taken from the deck's groups. Colour and
 * stamp icons are drawn on demand by two icon engines. When a menu opens, the stamp submenu
 * refills itself from its store and the group marks tick the submenu that holds the current tool.
 */
#include "controls/ToolMenus.h"

#include "controls/CoinBoard.h"
#include "controls/ToolDeck.h"
#include "objects/ColorString.h"
#include "objects/ObjectPictures.h"
#include "objects/PresetStamp.h"
#include "objects/ShapeStyle.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Symbols.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"

#include <QAction>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

#include <cmath>

namespace {

QString itemTitle(const QString &text)
{
    // Qt reads a single "&" as a mnemonic mark.
    QString escaped = text;
    // replace changes the string in place, so it works on a copy: "Select & Crop" becomes "Select
    // && Crop" and is shown with one ampersand.
    return escaped.replace(u'&', QStringLiteral("&&"));
}

// Aims the action only when both the owner and the responder are given; with either missing it
// sets no target. The action is returned so that the caller can attach its data, tag or icon.
QAction *item(QMenu *menu, const QString &title, const char *selector, QObject *owner, Responder *target)
{
    QAction *action = CommandAction::make(QString::fromLatin1(selector), menu);
    action->setText(itemTitle(title));
    if (owner && target)
        CommandRouter::setTarget(action, owner, target);
    menu->addAction(action);
    return action;
}

QMenu *submenu(QMenu *parent, const QString &title)
{
    // addMenu does not take ownership, so it is the parent given here that deletes the submenu
    // along with the menu above it.
    auto *menu = new QMenu(itemTitle(title), parent);
    menu->setToolTipsVisible(true);
    parent->addMenu(menu);
    return menu;
}

// The tool travels as its raw string. ToolGroupMarks::mark compares that same string with the
// current tool, so the two places must keep to one form.
void addToolItem(QMenu *menu, Tool tool, QObject *owner, Responder *target)
{
    QAction *action = item(menu, ToolDeck::help(tool), "chooseTool", owner, target);
    action->setData(rawValue(tool));
    action->setIcon(symbolIcon(symbol(tool)));
}

// The swatch drawn at whatever size and ratio the menu asks for, in the palette of that moment.
class SwatchIconEngine : public QIconEngine {
public:
    explicit SwatchIconEngine(QColor color) : m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        // The 14-point swatch scaled into the rectangle.
        const double scale = std::min(rect.width(), rect.height()) / 14.0;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Centres the square drawing in a rectangle of any shape: 20 by 14 gives a scale of 1 and
        // a shift of 3 to the right. The QRectF keeps the centre exact, where QRect would round
        // it.
        painter->translate(QRectF(rect).center() - QPointF(7 * scale, 7 * scale));
        painter->scale(scale, scale);
        const QRectF circle(1.5, 1.5, 11, 11);  // inset by 1, the stroke centred on its edge
        painter->setBrush(m_color);
        QPen pen(secondaryLabel(QApplication::palette()), 1);
        if (m_color.alpha() == 0) {
            // The default square cap would lengthen each dash by half a pen width at both ends,
            // turning 2 on and 2 off into 3 on and 1 off. The flat cap keeps dashes and gaps
            // equal.
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern({2, 2});
            pen.setDashOffset(0);
        }
        painter->setPen(pen);
        painter->drawEllipse(circle);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }
    // QIcon asks for `size` in device pixels and tells the ratio apart.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const qreal ratio = std::max<qreal>(scale, 1);
        QPixmap pixmap(size);
        // A new QPixmap has undefined content, and the circle leaves the corners untouched, so it
        // must be cleared first.
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(ratio);
        QPainter painter(&pixmap);
        // Once the ratio is set the painter works in logical units: a pixmap of 32 by 32 at ratio
        // 2 is painted as a rectangle of 16 by 16.
        paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / ratio).toSize()), mode, state);
        return pixmap;
    }
    QIconEngine *clone() const override { return new SwatchIconEngine(m_color); }
    QString key() const override { return QStringLiteral("KolvaneSwatch"); }

private:
    QColor m_color;
};

// A stamp's template at 16 points tinted like the symbols (a picture stamp keeps its colours),
// made once per pixel size.
class StampIconEngine : public QIconEngine {
public:
    explicit StampIconEngine(StampArt art) : m_art(std::move(art)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Asks for as many pixels as the device has under the rectangle: 16 by 16 at ratio 2
        // requests 32 by 32, which is then drawn back into the 16 by 16.
        const QPixmap made = scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio);
        painter->drawPixmap(rect, made);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // `size` is in device pixels.
        const int side = std::max(1, std::min(size.width(), size.height()));
        bool partial = false;
        // One size is kept at a time, so asking for another replaces it. The tint is not part of
        // the cache, which is why mode and palette play no role in this test.
        if (m_template.isNull() || m_template.width() != side) {
            // Drawn for a menu on the screen: a picture still being decoded is left out, and
            // the icon made again the next time it is asked for.
            const ObjectPictures::ScreenPaint screen;
            const ObjectPictures::Misses misses;
            const StampTemplateImage made = templateImage(m_art, side);
            // The tint below relies on an alpha channel, which this format guarantees.
            m_template = made.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            m_isTemplate = made.isTemplate;
            partial = misses.any();
        }
        // The copy shares its pixels until it is painted on, so tinting leaves the kept template
        // untouched. It also still holds the incomplete picture after the member is emptied below,
        // which makes the next request draw it anew.
        QImage tinted = m_template;
        if (partial)
            m_template = QImage();
        if (m_isTemplate) {
            const QPalette palette = QApplication::palette();
            const QColor tint = mode == QIcon::Disabled   ? palette.color(QPalette::Disabled, QPalette::WindowText)
                                : mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
                                                          : palette.color(QPalette::WindowText);
            QPainter fill(&tinted);
            // SourceIn keeps the alpha that is already there and replaces the colour, so filling
            // the whole rectangle colours just the stamp's shape.
            fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
            fill.fillRect(tinted.rect(), tint);
        }
        QPixmap pixmap = QPixmap::fromImage(tinted);
        pixmap.setDevicePixelRatio(std::max<qreal>(scale, 1));
        return pixmap;
    }
    // The clone takes the art alone and makes its own template when first asked for a pixmap.
    QIconEngine *clone() const override { return new StampIconEngine(m_art); }
    QString key() const override { return QStringLiteral("KolvaneStamp"); }

private:
    StampArt m_art;
    QImage m_template;
    bool m_isTemplate = true;
};

// The title serves twice: "Left Color" names the submenu and also gives its last item, "Choose
// Left Color…". The colour items carry the hex string as their data, while the last item sends the
// other command without any.
QMenu *colorSubmenu(QMenu *menu, const QString &title, const char *choose, const char *pick, QObject *owner,
                    Responder *target)
{
    QMenu *sub = submenu(menu, title);
    for (const MenuColor &color : menuColors()) {
        QAction *action = item(sub, color.title, choose, owner, target);
        action->setData(color.hex);
        action->setIcon(swatchIcon(color.color));
    }
    sub->addSeparator();
    item(sub, QStringLiteral("Choose ") + title + QStringLiteral("…"), pick, owner, target);
    return sub;
}

} // namespace

const QList<MenuToolGroup> &menuToolGroups()
{
    // Titles and symbols are paired with the deck's groups by position. value() returns an empty
    // list for an index past the end, so a shorter deck would leave a submenu empty.
    static const QList<MenuToolGroup> groups = [] {
        const QList<QList<Tool>> &deck = ToolDeck::groups();
        return QList<MenuToolGroup>{
            {QStringLiteral("Select & Crop"), QStringLiteral("rectangle.dashed"), deck.value(0)},
            {QStringLiteral("Brushes"), QStringLiteral("paintbrush"), deck.value(1)},
            {QStringLiteral("Shapes"), QStringLiteral("square.on.circle"), deck.value(2)},
            {QStringLiteral("Text & Markup"), QStringLiteral("textformat"), deck.value(3)},
        };
    }();
    return groups;
}

const QList<Tool> &menuRemainingTools()
{
    // Found by difference, so a tool added to the deck outside the first four groups turns up here
    // by itself, in deck order.
    static const QList<Tool> rest = [] {
        QList<Tool> tools;
        for (const QList<Tool> &group : ToolDeck::groups())
            for (Tool tool : group) {
                bool grouped = false;
                for (const MenuToolGroup &entry : menuToolGroups())
                    grouped = grouped || entry.tools.contains(tool);
                if (!grouped)
                    tools << tool;
            }
        return tools;
    }();
    return rest;
}

const QList<int> &menuSizes()
{
    static const QList<int> sizes = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 100, 140, 200};
    return sizes;
}

const QList<MenuColor> &menuColors()
{
    static const QList<MenuColor> colors = [] {
        const struct {
            const char *title;
            QColor color;
        } table[] = {
            {"Transparent", transparentColor()},     {"White", QColor(255, 255, 255)},  {"Light Gray", QColor(185, 190, 198)},
            {"Black", QColor(0, 0, 0)},              {"Dark Gray", QColor(58, 63, 71)}, {"Gray", QColor(122, 128, 138)},
            {"Red", QColor(229, 56, 59)},            {"Orange", QColor(242, 140, 40)},  {"Yellow", QColor(255, 214, 10)},
            {"Green", QColor(45, 190, 108)},         {"Teal", QColor(20, 184, 176)},    {"Blue", QColor(47, 111, 237)},
            {"Violet", QColor(123, 79, 214)},        {"Magenta", QColor(224, 68, 155)}, {"Brown", QColor(138, 90, 60)},
        };
        // The string is derived from the same entry as the colour, so an item's icon and the
        // argument it sends cannot drift apart.
        QList<MenuColor> made;
        for (const auto &entry : table)
            made.append({QString::fromLatin1(entry.title), entry.color, hexString(entry.color)});
        return made;
    }();
    return colors;
}

QIcon swatchIcon(const QColor &color)
{
    // QIcon takes ownership of the engine, so nothing has to delete it here.
    return QIcon(new SwatchIconEngine(color));
}

// The settings are followed through a weak pointer, but the Stamps submenu keeps a plain reference
// to the store, so the store must outlive the menu.
QMenu *makeToolsMenu(ToolSettings &settings, StampStore &store, QObject *owner, Responder *target)
{
    auto *menu = new QMenu(QStringLiteral("Tools"));
    menu->setToolTipsVisible(true);
    // First of the menu's openings: the group ticks, then the window's validation.
    ToolGroupMarks::shared().watch(menu, settings);
    for (const MenuToolGroup &group : menuToolGroups()) {
        QMenu *sub = submenu(menu, group.title);
        sub->menuAction()->setIcon(symbolIcon(group.symbol));
        for (Tool tool : group.tools)
            addToolItem(sub, tool, owner, target);
    }
    menu->addSeparator();
    for (Tool tool : menuRemainingTools())
        addToolItem(menu, tool, owner, target);
    menu->addSeparator();
    QMenu *sizes = submenu(menu, QStringLiteral("Size"));
    for (int size : menuSizes()) {
        QAction *action = item(sizes, QString::number(size) + QStringLiteral(" px"), "chooseSize", owner, target);
        // The tag is the size itself: "12 px" carries 12.
        CommandAction::setTag(action, size);
    }
    auto *stamps = new StampMenu(store, owner, target, menu);
    menu->addMenu(stamps);
    QMenu *styles = submenu(menu, QStringLiteral("Shape Style"));
    // Paired by index with allCases<ShapeStyle>(), so a change to the order or number of styles
    // there has to be matched here and in the loop's bound.
    const char *titles[] = {"Outline", "Fill", "Outline + Fill"};
    for (int i = 0; i < 3; ++i) {
        QAction *action = item(styles, QString::fromLatin1(titles[i]), "chooseShapeStyle", owner, target);
        action->setData(rawValue(allCases<ShapeStyle>()[i]));
    }
    return menu;
}

QMenu *makeColorsMenu(ToolSettings &settings, QObject *owner, Responder *target)
{
    auto *menu = new QMenu(QStringLiteral("Colors"));
    menu->setToolTipsVisible(true);
    // The board of this menu alone: every Colors menu has its own, gone with the menu.
    auto *coins = new QWidgetAction(menu);
    coins->setText(QStringLiteral("Color Coins"));
    auto *holder = new QWidget;
    // The extra 28 by 8 becomes the margin: with the board placed at (14, 4), 14 stays free on
    // each side and 4 above and below.
    holder->setFixedSize(CoinBoard::boardSize() + QSize(28, 8));
    auto *board = new CoinBoard(settings, holder);
    board->setGeometry(QRect(QPoint(14, 4), CoinBoard::boardSize()));
    // The action takes ownership of its default widget, so the holder and the board inside it are
    // deleted with the action.
    coins->setDefaultWidget(holder);
    menu->addAction(coins);
    menu->addSeparator();
    colorSubmenu(menu, QStringLiteral("Left Color"), "chooseLeftColor", "pickLeftColor", owner, target);
    colorSubmenu(menu, QStringLiteral("Right Color"), "chooseRightColor", "pickRightColor", owner, target);
    menu->addSeparator();
    item(menu, QStringLiteral("Swap Left and Right (X)"), "swapColors", owner, target);
    item(menu, QStringLiteral("Black and White (D)"), "resetColors", owner, target);
    item(menu, QStringLiteral("Save Left Color to My Colors"), "saveLeftColor", owner, target);
    return menu;
}

// The responder is a plain pointer that cannot tell when its object is gone. The weak pointer to
// the owner stands in for that, so m_target may be used only while m_owner is set.
StampMenu::StampMenu(StampStore &store, QObject *owner, Responder *target, QWidget *parent)
    : QMenu(QStringLiteral("Stamps"), parent), m_store(store), m_owner(owner), m_target(target)
{
    setToolTipsVisible(true);
    // Connected before anyone else can be: the router validates what this leaves.
    connect(this, &QMenu::aboutToShow, this, &StampMenu::refill);
    // Fills the menu once up front, so it has its items even before the first opening.
    refill();
}

void StampMenu::refill()
{
    // clear deletes the actions that belong to this menu and are shown nowhere else, so pointers
    // to items do not survive a refill.
    clear();
    // Judged by the target, not the owner, to keep two cases apart: a menu that never had a target
    // leaves its items unaimed, while one whose owner has died must not fall back to that and
    // reach another window.
    const bool aimed = m_target != nullptr;
    QObject *owner = m_owner.data();
    // Aimed at a window that is gone: items that lead nowhere, left out of validation.
    const auto aim = [&](QAction *action) {
        if (!aimed)
            return;
        if (owner) {
            CommandRouter::setTarget(action, owner, m_target);
            return;
        }
        action->setObjectName(QString());
        action->setEnabled(false);
    };
    const auto stampItem = [&](const QString &title, const StampArt &art) {
        QAction *action = CommandAction::make(QStringLiteral("chooseStamp"), this);
        action->setText(itemTitle(title));
        // The art itself goes along, so the command does not depend on the item's place in a list
        // that may change.
        action->setData(QVariant::fromValue(art));
        action->setIcon(QIcon(new StampIconEngine(art)));
        aim(action);
        addAction(action);
    };
    const QList<StampStore::Custom> &customs = m_store.customs();
    // The numbers are positions, not names: once the first stamp is removed, the former "My Stamp
    // 2" is "My Stamp 1" at the next refill.
    for (qsizetype i = 0; i < customs.size(); ++i)
        stampItem(QStringLiteral("My Stamp ") + QString::number(i + 1), customs[i].art);
    // Without stamps of the user's own, this separator would stand at the very top with nothing
    // above it.
    if (!customs.isEmpty())
        addSeparator();
    // The leading :: is needed for title, because inside a QMenu member the plain name finds
    // QMenu::title, which takes no argument.
    for (PresetStamp preset : allCases<PresetStamp>())
        stampItem(::title(preset), ::art(preset));
    addSeparator();
    QAction *import = CommandAction::make(QStringLiteral("importStamp"), this);
    import->setText(QStringLiteral("Stamp from File…"));
    aim(import);
    addAction(import);
}

ToolGroupMarks &ToolGroupMarks::shared()
{
    // The object is made on the first call and not deleted, so a connection made in watch lasts
    // until its menu is destroyed.
    static ToolGroupMarks *marks = new ToolGroupMarks;
    return *marks;
}

void ToolGroupMarks::watch(QMenu *menu, ToolSettings &settings)
{
    // The menu may outlive the settings. The weak pointer is then null, and opening the menu
    // leaves the ticks as they were.
    QPointer<ToolSettings> watched(&settings);
    connect(menu, &QMenu::aboutToShow, this, [menu, watched] {
        if (watched)
            mark(menu, watched->tool());
    });
}

// Looks one level down and touches only actions with a submenu, so the tools that stand directly
// in the menu get no tick here. With the brush current, "Brushes" is ticked, "Shapes" is cleared
// and "Size" is skipped.
void ToolGroupMarks::mark(QMenu *menu, Tool current)
{
    const QString raw = rawValue(current);
    const QString chooseTool = QStringLiteral("chooseTool");
    for (QAction *parent : menu->actions()) {
        QMenu *sub = parent->menu();
        if (!sub)
            continue;
        // Two flags, because a submenu with tools but without the current one must lose its tick,
        // while a submenu without tools must not become checkable at all.
        bool holdsTools = false;
        bool holdsCurrent = false;
        for (const QAction *child : sub->actions()) {
            if (child->objectName() != chooseTool)
                continue;
            holdsTools = true;
            const QVariant data = child->data();
            // toString would also convert other types, such as a number, so the stored type is
            // checked before the text is compared.
            holdsCurrent = holdsCurrent || (data.metaType() == QMetaType::fromType<QString>() && data.toString() == raw);
        }
        if (!holdsTools)
            continue;
        // An action has to be checkable before it can show a tick, so this comes first.
        parent->setCheckable(true);
        parent->setChecked(holdsCurrent);
    }
}
