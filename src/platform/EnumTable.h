#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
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

// Whether row i of a table holds the case whose value is i, for every row: tables are indexed
// by case, so each checks this at compile time next to its rows.
template <typename Row, std::size_t N>
constexpr bool inCaseOrder(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].value) != i)
            return false;
    return true;
}

// The row of a case. A value outside the enumeration (only a cast makes one) reads as the first
// row instead of memory past the table.
template <typename Row, std::size_t N, typename T>
const Row &rowOf(const Row (&rows)[N], T value)
{
    const auto i = static_cast<std::size_t>(value);
    return rows[i < N ? i : 0];
}

// Every case, in the table's order; the common body of allCases.
template <typename T, typename Row, std::size_t N>
const QList<T> &casesOf(const Row (&rows)[N])
{
    static const QList<T> cases = [&rows] {
        QList<T> list;
        for (const Row &row : rows)
            list.append(row.value);
        return list;
    }();
    return cases;
}
