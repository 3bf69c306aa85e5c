#pragma once

#include <QString>

#include <optional>

// Texts of objects compare by canonical equivalence: a letter with a combining accent equals
// the precomposed letter. Letter case still matters ("#ff0000" differs from "#FF0000").
bool canonicallyEqual(const QString &a, const QString &b);
bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b);
