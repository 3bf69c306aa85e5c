#pragma once

#include <QAccessibleWidget>
#include <QHash>

class PhotoGridView;

// The photo grid as screen readers see it: a list whose items are its cells, each named by the
// grid's describer (the photo's name and date), selected as the grid shows it.
class PhotoGridAccessible : public QAccessibleWidget {
public:
    explicit PhotoGridAccessible(PhotoGridView *grid);
    ~PhotoGridAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The grid's cells changed (a new album, a refresh): the items made so far go.
    void reset();

    // Made by the grid's factory for every PhotoGridView.
    static QAccessibleInterface *make(const QString &className, QObject *object);

private:
    PhotoGridView *grid() const;

    mutable QHash<int, QAccessible::Id> m_cells;
};
