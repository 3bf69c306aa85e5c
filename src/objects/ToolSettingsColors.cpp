/*
 * Edits the left and right colours, the text colour and the two colour lists of the settings. Each
 * edit builds its result in local values and hands it to a setter, which is what stores it and
 * emits the signals. The custom list grows at its end and the recent list at its front, so each is
 * trimmed at the opposite end.
 */
#include "objects/ToolSettings.h"

#include "objects/ColorString.h"

namespace {

constexpr qsizetype customColorLimit = 22;
constexpr qsizetype recentColorLimit = 8;

QList<QColor> without(const QList<QColor> &colors, const QColor &color)
{
    const QString hex = hexString(color);
    QList<QColor> kept;
    for (const QColor &entry : colors)
        if (hexString(entry) != hex)
            kept.append(entry);
    return kept;
}

} // namespace

void ToolSettings::swapColors()
{
    // Both are copied first, because setPrimary replaces the left colour that setSecondary still
    // has to receive.
    const QColor left = m_primary;
    const QColor right = m_secondary;
    setPrimary(right);
    setSecondary(left);
}

void ToolSettings::resetColors()
{
    setPrimary(QColor(0, 0, 0));
    setSecondary(QColor(255, 255, 255));
    setTextColor(QColor(0, 0, 0));
}

void ToolSettings::addCustomColor(const QColor &color)
{
    // With 22 colours listed, a new one makes 23 and the first is dropped; one already listed only
    // moves to the end.
    QList<QColor> colors = without(m_customColors, color);
    colors.append(color);
    // A longer list read from the defaults is only trimmed here, oldest first.
    if (colors.size() > customColorLimit)
        colors.remove(0, colors.size() - customColorLimit);
    setCustomColors(colors);
}

void ToolSettings::removeCustomColor(qsizetype index)
{
    if (index < 0 || index >= m_customColors.size())
        return;
    QList<QColor> colors = m_customColors;
    colors.removeAt(index);
    setCustomColors(colors);
}

void ToolSettings::replaceCustomColor(qsizetype index, const QColor &color)
{
    if (index < 0 || index >= m_customColors.size())
        return;
    QList<QColor> colors = m_customColors;
    colors[index] = color;
    setCustomColors(colors);
}

void ToolSettings::addRecentColor(const QColor &color)
{
    // Painting again and again with one colour must not rewrite the defaults every time.
    if (!m_recentColors.isEmpty() && hexString(m_recentColors.first()) == hexString(color))
        return;
    // A colour from further back moves to the front; a new one ahead of eight others pushes out
    // the last.
    QList<QColor> colors = without(m_recentColors, color);
    colors.prepend(color);
    if (colors.size() > recentColorLimit)
        colors.resize(recentColorLimit);
    setRecentColors(colors);
}
