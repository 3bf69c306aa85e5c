/*
 * Each title becomes a checkable button whose id in the exclusive group is its index, and that id
 * is what the lookups and indexChosen use. The group holds the current choice; nothing else stores
 * it. The full titles are kept in m_titles, from which elideTitles() makes the shown texts anew
 * when the size or the font changes.
 */
#include "controls/SegmentedControl.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Taken off the button's whole width, not off each side.
constexpr int padding = 4;

} // namespace

SegmentedControl::SegmentedControl(const QStringList &titles, int width, QWidget *parent)
    : QWidget(parent), m_titles(titles), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The guard avoids a division by zero when there are no titles.
    const int each = titles.isEmpty() ? width : width / int(titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QToolButton;
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The last segment takes what the division leaves over: three titles in 200 get 66, 66 and
        // 68.
        button->setFixedWidth(i + 1 < titles.size() ? each : width - each * int(titles.size() - 1));
        button->setToolTip(titles[i]);
        button->setAccessibleName(titles[i]);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    setFixedWidth(width);
    // Checked before the signal is connected, so building the control announces no choice.
    if (QAbstractButton *first = m_group->button(0))
        first->setChecked(true);
    // A choice however it is made (a click, the keyboard, an assistive tool's Toggle); the
    // program's own setCurrentIndex is no choice.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change toggles two buttons, the old one off and the new one on; only the second is the
        // choice. Clicking the chosen segment again toggles nothing and so reports nothing.
        if (on)
            Q_EMIT indexChosen(id);
    });
    elideTitles();
}

int SegmentedControl::currentIndex() const
{
    // This is -1 when the control has no segments.
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // An index without a segment leaves the choice as it is.
    if (QAbstractButton *button = m_group->button(index)) {
        // The group announces its buttons' changes itself.
        const QSignalBlocker quiet(button);
        const QSignalBlocker quietGroup(m_group);
        button->setChecked(true);
    }
}

QAbstractButton *SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}

QString SegmentedControl::shownTitle(int index) const
{
    QAbstractButton *button = m_group->button(index);
    return button ? button->text() : QString();
}

void SegmentedControl::elideTitles()
{
    for (int i = 0; i < m_titles.size(); ++i) {
        QAbstractButton *button = m_group->button(i);
        const QFontMetrics metrics(button->font());
        // Cut from the full title, not from the button's present text, so a title shortened once
        // can grow back.
        button->setText(metrics.elidedText(m_titles[i], Qt::ElideRight, std::max(0, button->width() - padding)));
    }
}

void SegmentedControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideTitles();
}

void SegmentedControl::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        elideTitles();
    QWidget::changeEvent(event);
}
