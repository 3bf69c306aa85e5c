#include "objects/TextEquivalence.h"

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Most texts are already in one form; normalising is only needed when the code units differ.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}
