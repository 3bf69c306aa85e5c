/*
 * Ties each side panel tab to its text, in both directions, through one table.
 */
#include "editor/status/DrawerTab.h"

namespace {

struct Row {
    DrawerTab value;
    QStringView rawValue;
};

// Rows must stand in the enum's order, because rawValue() uses the tab's number as the index:
// frames is 1 and reads the second row.
const Row rows[] = {
    {DrawerTab::layers, u"Layers"},
    {DrawerTab::frames, u"Frames"},
    {DrawerTab::info, u"Info"},
};

} // namespace

QString rawValue(DrawerTab tab)
{
    return rows[static_cast<int>(tab)].rawValue.toString();
}

template <>
std::optional<DrawerTab> fromRawValue<DrawerTab>(QStringView text)
{
    return findRawValue<DrawerTab>(rows, text);
}

template <>
const QList<DrawerTab> &allCases<DrawerTab>()
{
    static const QList<DrawerTab> cases{DrawerTab::layers, DrawerTab::frames, DrawerTab::info};
    return cases;
}

QString title(DrawerTab tab)
{
    return rawValue(tab);
}
