/*
 * Lays out and paints one row and turns mouse, tick and eye input into calls on the tab, naming
 * its layer by id. The row changes nothing in the model itself: the tab acts, and calls show,
 * setDragLook and setEditing to bring the row up to date. Press, move and release share m_press
 * and m_dragStarted to tell a click from a drag, while the layer's visibility and the drag state
 * meet in one opacity effect.
 */
#include "panels/LayerRow.h"

#include "model/Layer.h"
#include "panels/ElidedLabel.h"
#include "panels/LayersTab.h"
#include "panels/RenameField.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/SelectableCard.h"
#include "panels/smallviews/Thumbnail.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double cardRadius = 12;
constexpr int rowMargin = 6;

// Objects win over opacity: a layer with 3 objects at half opacity reads "3 editable", one without
// objects at 0.5 reads "50%", and an opaque one without objects has no note.
QString noteText(const Layer &layer)
{
    if (!layer.objects.isEmpty())
        return QStringLiteral("%1 editable").arg(layer.objects.size());
    if (layer.opacity < 1)
        return QStringLiteral("%1%").arg(std::lround(layer.opacity * 100));
    return {};
}

} // namespace

LayerRow::LayerRow(LayersTab &tab, const QUuid &id, QWidget *parent) : QWidget(parent), m_tab(tab), m_id(id)
{
    setAcceptDrops(true);
    // The width hint is ignored, so the list sets the width and a long name cannot widen the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(rowMargin, rowMargin, rowMargin, rowMargin);
    layout->setSpacing(8);

    m_tick = new QCheckBox(this);
    m_tick->setFocusPolicy(Qt::NoFocus);
    // The setChecked in show does not raise clicked, so a redraw does not feed back into the tab.
    connect(m_tick, &QCheckBox::clicked, this, [this](bool checked) { m_tab.toggleChecked(m_id, checked); });
    layout->addWidget(m_tick);

    m_thumbnail = new Thumbnail(this);
    m_thumbnail->setFixedSize(52, 38);
    // Presses on the picture and the texts fall through to the row, which then sees clicks, drags
    // and double clicks there too.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_thumbnail);

    m_texts = new QWidget(this);
    m_texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    m_name = new ElidedLabel(m_texts);
    texts->addWidget(m_name);
    m_note = new QLabel(m_texts);
    m_note->setFont(uiFont(10));
    m_note->hide();
    texts->addWidget(m_note);
    layout->addWidget(m_texts, 1);

    m_eye = new CoinButton(QStringLiteral("eye"), 24, QStringLiteral("Hide layer"), this);
    connect(m_eye, &QAbstractButton::clicked, this, [this] { m_tab.toggleVisible(m_id); });
    layout->addWidget(m_eye);
}

LayerRow::~LayerRow()
{
    // An open field ends with its text kept before it goes.
    if (m_field)
        m_field->finish(true);
}

void LayerRow::show(const Layer &layer, int index, bool active, bool checked)
{
    // The context menu asks the tab by this index, so it must follow every reorder.
    m_index = index;
    // Equal cache keys mean the same image contents, so the thumbnail is left alone.
    if (m_thumbnail->image().cacheKey() != layer.thumbnail.cacheKey())
        m_thumbnail->setImage(layer.thumbnail);
    m_name->setText(layer.name);
    const QString note = noteText(layer);
    if (m_note->text() != note)
        m_note->setText(note);
    const QColor noteColour = layer.objects.isEmpty() ? secondaryLabel(palette()) : Palette::accent.resolve(palette());
    QPalette notePalette = m_note->palette();
    if (notePalette.color(QPalette::WindowText) != noteColour) {
        notePalette.setColor(QPalette::WindowText, noteColour);
        m_note->setPalette(notePalette);
    }
    // isVisibleTo asks for the label's own state within m_texts, so the test also holds while a
    // rename hides m_texts or the tab is off screen. Equal values mean the label is shown without
    // text or hidden with some.
    if (m_note->isVisibleTo(m_texts) == note.isEmpty())
        m_note->setVisible(!note.isEmpty());

    if (m_tick->isChecked() != checked)
        m_tick->setChecked(checked);
    if (m_tick->isEnabled() != layer.visible)
        m_tick->setEnabled(layer.visible);
    const QString tickTip = layer.visible ? QStringLiteral("Tick layers to combine just those")
                                          : QStringLiteral("Show this layer to combine it");
    if (m_tick->toolTip() != tickTip)
        m_tick->setToolTip(tickTip);
    const QString tickName = QStringLiteral("Select %1 for combining").arg(layer.name);
    if (m_tick->accessibleName() != tickName)
        m_tick->setAccessibleName(tickName);

    m_eye->setSymbol(layer.visible ? QStringLiteral("eye") : QStringLiteral("eye.slash"));
    m_eye->setHelp(layer.visible ? QStringLiteral("Hide layer") : QStringLiteral("Show layer"));

    if (active != m_active) {
        m_active = active;
        update();
    }
    if (layer.visible != m_visible) {
        m_visible = layer.visible;
        applyOpacity();
    }
}

void LayerRow::setDragLook(bool dragged, bool target)
{
    // The tab calls this for all its rows at each refresh, so an unchanged state must cost no
    // repaint.
    if (dragged == m_dragged && target == m_target)
        return;
    m_dragged = dragged;
    m_target = target;
    applyOpacity();
    update();
}

double LayerRow::shownOpacity() const
{
    // A hidden layer being dragged gets 0.55 * 0.5 = 0.275.
    return (m_visible ? 1.0 : 0.55) * (m_dragged ? 0.5 : 1.0);
}

void LayerRow::applyOpacity()
{
    const double opacity = shownOpacity();
    if (opacity >= 1) {
        // An enabled effect at full opacity would leave the row out of a grab.
        if (m_opacity)
            m_opacity->setEnabled(false);
        return;
    }
    // Made at the first need and then kept; the widget owns the effect once it is set.
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }
    m_opacity->setOpacity(opacity);
    m_opacity->setEnabled(true);
}

void LayerRow::setEditing(bool editing, const QString &name)
{
    if (editing == bool(m_field))
        return;
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    if (editing) {
        auto *field = new RenameField(this);
        field->setText(name);
        // The tab's copy of the name follows the typing; endRename saves that copy, not the
        // field's text.
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { m_tab.setEditingName(text); });
        const QUuid id = m_id;
        LayersTab *tab = &m_tab;
        // Holds the tab and the id rather than the row, so the callback does not depend on a row
        // that is being destroyed.
        field->done = [tab, id](bool keep) { tab->endRename(keep, id); };
        m_texts->hide();
        // Takes the place of the hidden texts, with the same stretch.
        layout->insertWidget(layout->indexOf(m_texts), field, 1);
        m_field = field;
        field->show();
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    // The member is cleared before finish, so a call back into setEditing(false) from there
    // returns at the test above instead of taking the field down twice.
    RenameField *field = m_field;
    m_field = nullptr;
    // Perhaps inside the field's own key or focus handler: gone later.
    field->finish(true);
    layout->removeWidget(field);
    field->hide();
    field->deleteLater();
    m_texts->show();
}

void LayerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card = QRectF(rect());
    paintSelectableCard(painter, card, m_active, cardRadius, palette());
    if (m_target) {
        QPainterPath outline;
        // A pen 3 wide reaches 1.5 to each side of its path, so this inset keeps the whole outline
        // inside the row.
        outline.addRoundedRect(card.adjusted(1.5, 1.5, -1.5, -1.5), cardRadius - 1.5, cardRadius - 1.5);
        painter.strokePath(outline, QPen(Palette::accent.resolve(palette()), 3));
    }
}

void LayerRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_press = event->position().toPoint();
    m_dragStarted = false;
    event->accept();
}

void LayerRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press || m_dragStarted || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes: with a threshold of 10, 6 across and 4 down starts a
    // drag, 6 and 3 does not.
    if ((event->position().toPoint() - *m_press).manhattanLength() < QApplication::startDragDistance())
        return;
    // A press moved this far drags and selects nothing.
    m_dragStarted = true;
    // Settled before startDrag, which returns only when the drag is over; the row is not touched
    // after that call.
    m_press.reset();
    m_tab.startDrag(*this);
}

void LayerRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool click = m_press && !m_dragStarted;
    m_press.reset();
    m_dragStarted = false;
    if (click)
        m_tab.rowClicked(m_id);
}

// Qt sends press, release, double click, release. With the press cleared, the last release is not
// taken for another click.
void LayerRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first click of the pair already selected the layer.
    m_press.reset();
    m_tab.beginRename(m_id);
}

void LayerRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = m_tab.makeRowMenu(m_index);
    if (!menu)
        return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LayerRow::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that started on a row of this tab; what they carry is never read.
    if (!m_tab.acceptsDrop() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_tab.dragEntered(m_id);
}

void LayerRow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_tab.acceptsDrop()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LayerRow::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_tab.dragLeft(m_id);
}

void LayerRow::dropEvent(QDropEvent *event)
{
    // False for a drop on the dragged row itself or with no layer drag running; the drop is then
    // refused.
    if (m_tab.dropOn(m_id)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}
