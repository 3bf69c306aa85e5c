/*
 * Presents the photo grid to accessibility clients as a list with one item per asset, each made
 * the first time it is asked for. QAccessible owns the registered items, and m_cells keeps just
 * their ids by index. Names, places and selection are read from the grid at each call, so items
 * hold no copy that could go stale. When the assets change, reset() must run, or clients keep
 * items made for the earlier cells.
 */
#include "platform/photos/picker/PhotoGridAccessible.h"

#include "platform/photos/picker/PhotoGridView.h"

#include <QScrollBar>

namespace {

// One cell of the grid.
class CellAccessible : public QAccessibleInterface {
public:
    CellAccessible(PhotoGridView *grid, int index) : m_grid(grid), m_index(index) {}

    // An item can outlive its cell: the pointer turns null when the grid is destroyed, and the
    // index falls out of range when a shorter fetch result is set.
    bool isValid() const override { return m_grid && m_index < m_grid->assets().count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid() || kind != QAccessible::Name)
            return {};
        return m_grid->cellDescription(m_index);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_grid->cellRect(m_index);
        // cellRect() is in viewport coordinates, so the viewport does the mapping, not the grid.
        return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        if (!isValid())
            return state;
        state.selected = m_grid->selectedIndexes().contains(m_index);
        // A cell scrolled out of view stays a child of the list and is just marked as unseen.
        state.invisible = !m_grid->viewport()->rect().intersects(m_grid->cellRect(m_index));
        state.offscreen = state.invisible;
        return state;
    }

private:
    QPointer<PhotoGridView> m_grid;
    int m_index;
};

} // namespace

PhotoGridAccessible::PhotoGridAccessible(PhotoGridView *grid) : QAccessibleWidget(grid, QAccessible::List) {}

PhotoGridAccessible::~PhotoGridAccessible()
{
    // The items have no QObject whose end would remove them from QAccessible, so they are deleted
    // here.
    reset();
}

PhotoGridView *PhotoGridAccessible::grid() const
{
    return static_cast<PhotoGridView *>(widget());
}

int PhotoGridAccessible::childCount() const
{
    return int(grid()->assets().count());
}

QAccessibleInterface *PhotoGridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // A client gets the same item for an index each time; an id that no longer resolves is
    // replaced by a new item.
    if (const auto it = m_cells.constFind(index); it != m_cells.constEnd())
        if (QAccessibleInterface *cell = QAccessible::accessibleInterface(*it))
            return cell;
    auto *cell = new CellAccessible(grid(), index);
    m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int PhotoGridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Finds just the items handed out so far; any other interface gives -1.
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    return -1;
}

QAccessibleInterface *PhotoGridAccessible::childAt(int x, int y) const
{
    const qsizetype index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(int(index)) : nullptr;
}

QAccessibleInterface *PhotoGridAccessible::focusChild() const
{
    const QList<qsizetype> selected = grid()->selectedIndexes();
    // The lowest selected index stands for the focused cell.
    return selected.isEmpty() ? nullptr : child(int(selected.first()));
}

void PhotoGridAccessible::reset()
{
    for (const QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

QAccessibleInterface *PhotoGridAccessible::make(const QString &className, QObject *object)
{
    // The cast relies on this name check; null leaves other classes to other factories.
    if (className == QLatin1String("PhotoGridView") && object && object->isWidgetType())
        return new PhotoGridAccessible(static_cast<PhotoGridView *>(object));
    return nullptr;
}
