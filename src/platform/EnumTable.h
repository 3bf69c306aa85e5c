#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Enumerations with text raw values share one shape: rawValue(x) gives the case name,
// fromRawValue<T>(text) finds the case whose name equals the text exactly (case-sensitive),
// allCases<T>() lists the cases in declaration order. Each enumeration specialises the two
// templates next to its own table.
template <typename T>
std::optional<T> fromRawValue(QStringView text);

template <typename T>
const QList<T> &allCases();

// Looks a text up in a table of {case, raw value} rows; the common body of fromRawValue.
template <typename T, typename Row, std::size_t N>
std::optional<T> findRawValue(const Row (&rows)[N], QStringView text)
{
    for (const Row &row : rows)
        if (text == row.rawValue)
            return row.value;
    return std::nullopt;
}
