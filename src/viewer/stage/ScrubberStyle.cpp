/*
 * Answers one slider hint itself and passes every other question on to the base style.
 */
#include "viewer/stage/ScrubberStyle.h"

int ScrubberStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
