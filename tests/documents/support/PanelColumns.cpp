/*
 * Measures the detail view of a file dialog after its listing has arrived and reports the first
 * thing that does not fit. Each column is compared with the width its contents ask for, then the
 * sum of the columns with the visible width.
 */
#include "documents/support/PanelColumns.h"

#include "support/Waiting.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

::testing::AssertionResult columnsShowWhole(QFileDialog &dialog)
{
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree || !tree->isVisible())
        return ::testing::AssertionFailure() << "no detail view";
    if (!waitUntil([tree] { return tree->model()->rowCount(tree->rootIndex()) >= 1; }, 5000))
        return ::testing::AssertionFailure() << "nothing listed";
    QApplication::processEvents();
    const QHeaderView *header = tree->header();
    for (int column = 0; column < 4; ++column) {
        const QString title = tree->model()->headerData(column, Qt::Horizontal).toString();
        // The cast is needed because QTreeView makes this method protected, while its base class
        // has it public.
        const int needs = static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(column);
        if (header->isSectionHidden(column) || header->sectionSize(column) < needs)
            return ::testing::AssertionFailure() << title.toStdString() << " is " << header->sectionSize(column)
                                                 << " wide and needs " << needs;
    }
    // Columns can each be wide enough and still not fit: four of 150 take 600 and would scroll in
    // a view of 500.
    if (header->length() > tree->viewport()->width())
        return ::testing::AssertionFailure() << "the columns take " << header->length() << " of "
                                             << tree->viewport()->width();
    return ::testing::AssertionSuccess();
}
