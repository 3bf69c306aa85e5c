/*
 * Ties each ColorTarget to its name and to its getter and setter in the settings, so that chips
 * and pickers can work on a target without knowing which colour it is.
 */
#include "controls/ColorTarget.h"

#include "objects/ToolSettings.h"

namespace {

struct Row {
    ColorTarget value;
    const char16_t *rawValue;
};

constexpr Row rows[] = {
    {ColorTarget::left, u"Left"},
    {ColorTarget::right, u"Right"},
    {ColorTarget::back, u"Back"},
    {ColorTarget::text, u"Text"},
};
// The build stops if inCaseOrder() refuses the table, so keep the rows in step with the enum when
// adding a case.
static_assert(inCaseOrder(rows));

} // namespace

QString rawValue(ColorTarget target)
{
    return QString::fromUtf16(rowOf(rows, target).rawValue);
}

template <>
std::optional<ColorTarget> fromRawValue<ColorTarget>(QStringView text)
{
    return findRawValue<ColorTarget>(rows, text);
}

template <>
const QList<ColorTarget> &allCases<ColorTarget>()
{
    return casesOf<ColorTarget>(rows);
}

const QColor &targetColor(const ToolSettings &settings, ColorTarget target)
{
    switch (target) {
    case ColorTarget::right:
        return settings.secondary();
    case ColorTarget::back:
        return settings.back();
    case ColorTarget::text:
        return settings.textColor();
    // Left shares the return after the switch, which also gives the function a result on every
    // path.
    case ColorTarget::left:
        break;
    }
    return settings.primary();
}

void chooseTargetColor(ToolSettings &settings, ColorTarget target, const QColor &color)
{
    switch (target) {
    case ColorTarget::left:
        settings.setPrimary(color);
        return;
    case ColorTarget::right:
        settings.setSecondary(color);
        return;
    case ColorTarget::text:
        settings.setTextColor(color);
        return;
    case ColorTarget::back:
        settings.setBack(color);
        // Only the style none is replaced; another style already chosen stays as it is.
        if (settings.backStyle() == BackStyle::none)
            settings.setBackStyle(BackStyle::rounded);
        return;
    }
}
