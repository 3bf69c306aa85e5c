#include "editor/SizeLinker.h"

#include "controls/NumberField.h"
#include "platform/Rounding.h"

#include <QCheckBox>

#include <algorithm>
#include <cmath>

namespace {

// The nearest whole number, halves away from zero.
double nearest(double value)
{
    return Rounding::roundHalfAway(value);
}

double atLeastOne(double value)
{
    return std::max(Rounding::roundHalfAway(value), 1.0);
}

} // namespace

SizeLinker::SizeLinker(int w, int h, QWidget *parent)
    : QObject(parent),
      m_width(w),
      m_height(h),
      widthField(new NumberField([this] { return m_width; }, [this](double v) { take(widthField, v); }, 80, parent)),
      heightField(new NumberField([this] { return m_height; }, [this](double v) { take(heightField, v); }, 80, parent)),
      percentField(new NumberField([this] { return m_percent; }, [this](double v) { take(percentField, v); }, 80, parent)),
      ratioBox(new QCheckBox(QStringLiteral("Keep aspect ratio"), parent)),
      w0(std::max(w, 1)),
      h0(std::max(h, 1))
{
    ratioBox->setFocusPolicy(Qt::TabFocus);
    for (NumberField *field : {widthField, heightField, percentField}) {
        // A dialog's fields take the focus from Tab and clicks like its other controls.
        field->setFocusPolicy(Qt::StrongFocus);
        // textEdited comes only from the user; our own writes would otherwise feed back.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            if (const std::optional<double> typed = NumberField::parse(field->text()))
                take(field, *typed);
        });
    }
}

double &SizeLinker::valueOf(const NumberField *field)
{
    return field == widthField ? m_width : field == heightField ? m_height : m_percent;
}

void SizeLinker::take(NumberField *field, double v)
{
    valueOf(field) = v;
    if (v > 0) {
        if (field == percentField) {
            m_width = atLeastOne(w0 * v / 100);
            m_height = atLeastOne(v * h0 / 100);
        } else if (field == widthField && ratioBox->isChecked()) {
            m_height = atLeastOne(h0 * v / w0);
            m_percent = nearest(v / w0 * 100);
        } else if (field == heightField && ratioBox->isChecked()) {
            m_width = atLeastOne(w0 * v / h0);
            m_percent = nearest(v / h0 * 100);
        }
    }
    // The field being typed in keeps its text until it is left.
    for (NumberField *each : {widthField, heightField, percentField})
        each->refresh();
}
