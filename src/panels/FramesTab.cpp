/*
 * Shows an animation's frames as a list, with their duration, the number of plays and a bar of
 * buttons. Edits go straight to the CanvasModel, and the tab keeps no copy: the change signals of
 * the model, status and settings lead back to refresh(), which brings the controls in line. The
 * list model holds only a row count, while FrameDelegate reads the frames at paint time. refresh()
 * therefore has to run before anything looks up a row, as scrollToActive() does.
 */
#include "panels/FramesTab.h"

#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/SelectableCard.h"
#include "panels/smallviews/Thumbnail.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int coinSize = 28;
// A thumbnail 38 high with 6 above and below makes a card of 50; with rowGap each list row takes
// 56.
constexpr int rowHeight = 38 + 2 * 6;
constexpr int rowGap = 6;

// Rounds to the nearest: 1/15 s gives 67, where cutting off would give 66.
long milliseconds(double seconds)
{
    return std::lround(seconds * 1000);
}

} // namespace

// One row per frame index; the delegate reads the frames themselves.
class FrameListModel : public QAbstractListModel {
public:
    explicit FrameListModel(QObject *parent) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid())
            return QStringLiteral("Frame %1").arg(index.row() + 1);
        return {};
    }

    // A new count resets the rows; the same count only repaints them.
    void follow(int count)
    {
        if (count != m_count) {
            // The count changes between these two calls so that views drop their old rows before
            // they read the new number.
            beginResetModel();
            m_count = count;
            endResetModel();
        } else if (count > 0) {
            // Thumbnails or delays may have changed even though the count has not. Needs at least
            // one row, since index(-1) is no valid index.
            Q_EMIT dataChanged(index(0), index(count - 1));
        }
    }

private:
    int m_count = 0;
};

namespace {

// A frame row: the thumbnail, "Frame n" and the duration on a selectable card.
class FrameDelegate : public QStyledItemDelegate {
public:
    explicit FrameDelegate(FramesTab &tab) : QStyledItemDelegate(&tab), m_tab(tab) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(100, rowHeight + rowGap);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        CanvasModel *model = m_tab.model();
        const int i = index.row();
        // The row count is only brought up to date by refresh(), so a paint before that can ask
        // for a frame that is gone.
        if (!model || i < 0 || i >= model->frames.size())
            return;
        const Frame &frame = model->frames[i];
        const QPalette &palette = m_tab.palette();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Of a row 56 high, 3 go above and 3 below, which leaves the 50 of the card and a gap of 6
        // between neighbours.
        const QRectF card = QRectF(option.rect).adjusted(2, rowGap / 2.0, -2, -rowGap / 2.0);
        paintSelectableCard(*painter, card, i == m_tab.shownFrame(), 12, palette);
        const QRectF tile(card.left() + 6, card.top() + 6, 52, 38);
        paintThumbnail(*painter, tile, frame.thumbnail);
        // From 8 right of the thumbnail to 6 short of the card's edge: in a row from x 0 to 200
        // the card spans 2 to 198, the thumbnail 8 to 60 and the texts 68 to 192. Both texts share
        // this rect, one aligned left and one right.
        const QRectF texts(tile.right() + 8, card.top(), card.right() - 6 - tile.right() - 8, card.height());
        QFont font = m_tab.font();
        painter->setFont(font);
        QColor primary = primaryLabel(palette);
        QColor secondary = secondaryLabel(palette);
        // Explicit pen colours do not dim by themselves in a disabled tab.
        if (!m_tab.isEnabled()) {
            primary.setAlphaF(primary.alphaF() * 0.5f);
            secondary.setAlphaF(secondary.alphaF() * 0.5f);
        }
        painter->setPen(primary);
        painter->drawText(texts, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Frame %1").arg(i + 1));
        // pixelSize() is -1 for a font sized in points, hence the fallback of 12.
        painter->setFont(monospacedDigitFont(font.pixelSize() > 0 ? font.pixelSize() : 12));
        painter->setPen(secondary);
        painter->drawText(texts, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 ms").arg(milliseconds(frame.delay)));
        painter->restore();
    }

private:
    FramesTab &m_tab;
};

} // namespace

// The current count joins the fixed ones, so the combo box can show any positive number: 7 gives
// Forever, 1, 2, 3, 5, 7, 10. A count already in the list, such as 3, is merged by unique(), which
// needs the sorted order, and 0 is skipped because Forever stands for it.
QList<QPair<QString, int>> FramesTab::loopChoices(int loopCount)
{
    QList<QPair<QString, int>> choices{{QStringLiteral("Forever"), 0}};
    QList<int> values{1, 2, 3, 5, 10, loopCount};
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (int n : values) {
        if (n <= 0)
            continue;
        choices.append({n == 1 ? QStringLiteral("Once") : QStringLiteral("%1 times").arg(n), n});
    }
    return choices;
}

FramesTab::FramesTab(CanvasModel &model, EditorStatus &status, ToolSettings &settings, EditorActions actions,
                     QWidget *parent)
    : QWidget(parent), m_model(&model), m_status(status), m_settings(settings), m_actions(std::move(actions))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_list = new QListView(this);
    m_rows = new FrameListModel(this);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new FrameDelegate(*this));
    m_list->setUniformItemSizes(true);
    // The highlight comes from shownFrame() in the delegate, so the view keeps no selection that
    // could disagree.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The panel shows through the list.
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { selectFrame(index.row()); });
    layout->addWidget(m_list, 1);

    m_durationRow = new QWidget(this);
    auto *duration = new QHBoxLayout(m_durationRow);
    duration->setContentsMargins(0, 0, 0, 0);
    duration->setSpacing(6);
    duration->addWidget(new QLabel(QStringLiteral("Duration"), m_durationRow));
    m_duration = new QLineEdit(m_durationRow);
    m_duration->setFixedWidth(54);
    connect(m_duration, &QLineEdit::editingFinished, this, &FramesTab::commitDuration);
    duration->addWidget(m_duration);
    auto *ms = new QLabel(QStringLiteral("ms"), m_durationRow);
    QPalette faint = ms->palette();
    faint.setColor(QPalette::WindowText, secondaryLabel(palette()));
    ms->setPalette(faint);
    duration->addWidget(ms);
    duration->addStretch(1);
    m_useForAll = new QPushButton(QStringLiteral("Use for all"), m_durationRow);
    m_useForAll->setFocusPolicy(Qt::NoFocus);
    m_useForAll->setFont(uiFont(11));
    connect(m_useForAll, &QPushButton::clicked, this, &FramesTab::useForAll);
    duration->addWidget(m_useForAll);
    layout->addWidget(m_durationRow);

    m_playsRow = new QWidget(this);
    auto *plays = new QHBoxLayout(m_playsRow);
    plays->setContentsMargins(0, 0, 0, 0);
    plays->setSpacing(6);
    plays->addWidget(new QLabel(QStringLiteral("Plays"), m_playsRow));
    m_plays = new QComboBox(m_playsRow);
    m_plays->setFocusPolicy(Qt::NoFocus);
    // activated() comes only from the user's choice, so filling the box in refresh() does not
    // write back to the model.
    connect(m_plays, &QComboBox::activated, this, [this](int item) {
        if (m_model && item >= 0)
            m_model->setLoopCount(m_plays->itemData(item).toInt());
    });
    plays->addWidget(m_plays, 1);
    layout->addWidget(m_playsRow);

    m_hint = new QLabel(QStringLiteral("Add frames to make an animation, then save it as a GIF, an animated PNG or a "
                                       "Kolvane package."),
                        this);
    m_hint->setWordWrap(true);
    m_hint->setFont(uiFont(11));
    m_hint->setPalette(faint);
    layout->addWidget(m_hint);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    auto coin = [this, bar](const char *symbol, const char *help, auto action) {
        auto *button = new CoinButton(QString::fromUtf8(symbol), coinSize, QString::fromUtf8(help), this);
        connect(button, &QAbstractButton::clicked, this, action);
        bar->addWidget(button);
        return button;
    };
    m_play = coin("play.fill", "Play / Stop (Ctrl+Alt+P)", [this] {
        if (m_actions.togglePlay)
            m_actions.togglePlay();
    });
    m_newFrame = coin("plus", "New Empty Frame", [this] {
        if (m_model)
            m_model->addFrame(false);
    });
    m_duplicateFrame = coin("plus.square.on.square", "Duplicate Frame (Ctrl+Alt+D)", [this] {
        if (m_model)
            m_model->addFrame(true);
    });
    m_earlier = coin("arrow.up", "Move Frame Earlier", [this] {
        if (m_model)
            m_model->moveFrame(false);
    });
    m_later = coin("arrow.down", "Move Frame Later", [this] {
        if (m_model)
            m_model->moveFrame(true);
    });
    m_deleteFrame = coin("trash", "Delete Frame", [this] {
        if (m_model)
            m_model->deleteFrame();
    });
    bar->addStretch(1);
    m_onion = coin("square.stack.3d.down.right", "Onion Skin: show the previous frame faintly over this one",
                   [this] { toggleOnionSkin(); });
    layout->addLayout(bar);

    connect(&model, &CanvasModel::layersRevisionChanged, this, &FramesTab::refresh);
    connect(&model, &CanvasModel::loopCountChanged, this, &FramesTab::refresh);
    connect(&model, &CanvasModel::activeFrameChanged, this, [this] {
        // refresh() goes first: a frame just added has no row to scroll to until the row count has
        // grown.
        refresh();
        scrollToActive();
    });
    connect(&status, &EditorStatus::playingFrameChanged, this, &FramesTab::refresh);
    connect(&settings, &ToolSettings::onionSkinChanged, this, &FramesTab::refresh);
    refresh();
    scrollToActive();
}

int FramesTab::shownFrame() const
{
    if (const auto playing = m_status.playingFrame())
        return *playing;
    return m_model ? m_model->activeFrame() : 0;
}

void FramesTab::selectFrame(int index)
{
    // Playback has to end first, or shownFrame() would go on reporting the playing frame and hide
    // the pick.
    if (m_status.playingFrame() && m_actions.togglePlay)
        m_actions.togglePlay();  // stops playback
    if (m_model)
        m_model->selectFrame(index);
}

void FramesTab::useForAll()
{
    if (!m_model)
        return;
    const int active = m_model->activeFrame();
    if (active >= 0 && active < m_model->frames.size())
        m_model->setFrameDelay(0, true, m_model->frames[active].delay);
}

void FramesTab::toggleOnionSkin()
{
    // The setter stores LMOnionSkin; every window's coin follows the store.
    m_settings.setOnionSkin(!m_settings.onionSkin());
}

void FramesTab::commitDuration()
{
    if (!m_model)
        return;
    const int active = m_model->activeFrame();
    bool readable = false;
    // Read by the default locale, so 33,5 counts as 33.5 where the comma is the decimal sign. The
    // field is in milliseconds and the model in seconds: 120 is passed on as 0.12.
    const double typed = QLocale().toDouble(m_duration->text().trimmed(), &readable);
    // Text that is no finite number changes nothing (the model would make NaN its shortest delay).
    if (readable && std::isfinite(typed))
        m_model->setFrameDelay(active, false, typed / 1000);
    // Shows what the model now holds, which puts back the old value after unreadable text.
    // refresh() does not do it while the field keeps the focus, as after Return.
    if (active >= 0 && active < m_model->frames.size())
        m_duration->setText(QString::number(milliseconds(m_model->frames[active].delay)));
}

void FramesTab::refresh()
{
    if (!m_model)
        return;
    const int count = int(m_model->frames.size());
    const int active = m_model->activeFrame();
    const bool several = count >= 2;
    m_rows->follow(count);

    // isVisibleTo() asks for the row's own state; isVisible() would be false for everything while
    // the tab itself is hidden. One frame shows the hint, two or more the duration and plays rows.
    if (m_durationRow->isVisibleTo(this) != several)
        m_durationRow->setVisible(several);
    if (m_playsRow->isVisibleTo(this) != several)
        m_playsRow->setVisible(several);
    if (m_hint->isVisibleTo(this) == several)
        m_hint->setVisible(!several);
    // While typed into, the field keeps its text (playback redraws the tab every frame).
    if (!m_duration->hasFocus() && active >= 0 && active < count) {
        const QString shown = QString::number(milliseconds(m_model->frames[active].delay));
        if (m_duration->text() != shown)
            m_duration->setText(shown);
    }
    {
        const QSignalBlocker quiet(m_plays);
        const auto choices = loopChoices(m_model->loopCount());
        // The items are rebuilt only when they differ, since refresh() also runs as playback moves
        // from frame to frame and clearing would disturb an open list.
        bool same = m_plays->count() == choices.size();
        for (int i = 0; same && i < choices.size(); ++i)
            same = m_plays->itemText(i) == choices[i].first && m_plays->itemData(i).toInt() == choices[i].second;
        if (!same) {
            m_plays->clear();
            for (const auto &[title, value] : choices)
                m_plays->addItem(title, value);
        }
        // Found for 0 and any positive count, as loopChoices() adds the current one; a negative
        // count gives -1 and an empty box.
        const int current = m_plays->findData(m_model->loopCount());
        if (m_plays->currentIndex() != current)
            m_plays->setCurrentIndex(current);
    }

    const bool playing = m_status.playingFrame().has_value();
    m_play->setSymbol(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"));
    m_play->setSelected(playing);
    m_play->setEnabled(several);
    // With three frames, active 0 turns Earlier off and active 2 turns Later off; a single frame
    // turns off both.
    m_earlier->setEnabled(active > 0);
    m_later->setEnabled(active < count - 1);
    // The only frame left cannot be deleted from here.
    m_deleteFrame->setEnabled(several);
    m_onion->setEnabled(several);
    m_onion->setSelected(m_settings.onionSkin());
}

void FramesTab::scrollToActive()
{
    if (!m_model)
        return;
    // An active index without a row gives an invalid index, and the list stays put. EnsureVisible
    // scrolls only when the row is out of view.
    const QModelIndex index = m_rows->index(m_model->activeFrame());
    if (index.isValid())
        m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
}
