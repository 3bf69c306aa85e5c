#pragma once

#include <QProxyStyle>

// The scrubber's style: a press on the groove puts the knob there and drags it from there
// (Fusion would page by a step and never report a drag).
class ScrubberStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
