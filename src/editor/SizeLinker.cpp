#include "editor/SizeLinker.h"

#include "platform/Rounding.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

namespace {

// Whole numbers only, typed up to nine digits; sizes are clamped when the dialog's answer is
// read, so 30000 or 0 may stand in a field until then.
QLineEdit *makeField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(80);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), field));
    return field;
}

// The nearest whole number, halves away from zero, as text.
QString nearest(double value)
{
    return QString::number(qint64(Rounding::roundHalfAway(value)));
}

QString atLeastOne(double value)
{
    return QString::number(std::max<qint64>(qint64(Rounding::roundHalfAway(value)), 1));
}

} // namespace

SizeLinker::SizeLinker(int w, int h, QWidget *parent)
    : QObject(parent),
      widthField(makeField(parent)),
      heightField(makeField(parent)),
      percentField(makeField(parent)),
      ratioBox(new QCheckBox(QStringLiteral("Keep aspect ratio"), parent)),
      w0(std::max(w, 1)),
      h0(std::max(h, 1))
{
    ratioBox->setFocusPolicy(Qt::TabFocus);
    widthField->setText(QString::number(w));
    heightField->setText(QString::number(h));
    percentField->setText(QStringLiteral("100"));
    // textEdited comes only from the user; our own setText would otherwise feed back.
    for (QLineEdit *field : {widthField, heightField, percentField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { textDidChange(field); });
}

void SizeLinker::textDidChange(QLineEdit *field)
{
    QString digits;
    for (const QChar c : field->text())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    bool ok = false;
    const double v = digits.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return;
    if (field == percentField) {
        widthField->setText(atLeastOne(w0 * v / 100));
        heightField->setText(atLeastOne(v * h0 / 100));
    } else if (field == widthField && ratioBox->isChecked()) {
        heightField->setText(atLeastOne(h0 * v / w0));
        percentField->setText(nearest(v / w0 * 100));
    } else if (field == heightField && ratioBox->isChecked()) {
        widthField->setText(atLeastOne(w0 * v / h0));
        percentField->setText(nearest(v / h0 * 100));
    }
}
