#pragma once

// One row table per enumeration and the two lookups over it: the row of an enumerator, and the
// enumerator whose text in a given column matches exactly; and the list of a table's enumerators.
// Any thread; the tables are constant.

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace rurire {

// A row type has a `value` member (the enumerator) and any number of text columns (const char*,
// Latin-1). An enumeration's table lists every enumerator once, in declaration order; a missing row is a
// programming error. A table of accepted names, read only by valueOf, may give one enumerator several rows.
template <typename Row, std::size_t N, typename Enum>
constexpr const Row& rowOf(const std::array<Row, N>& table, Enum value)
{
    for (const Row& row : table) {
        if (row.value == value)
            return row;
    }
    Q_UNREACHABLE();
}

// Every enumerator, in the table's order.
template <typename Row, std::size_t N>
constexpr std::array<decltype(Row::value), N> valuesOf(const std::array<Row, N>& table)
{
    std::array<decltype(Row::value), N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = table[i].value;
    return values;
}

// The enumerator whose `column` text equals `text`, letter case included.
template <typename Row, std::size_t N>
std::optional<decltype(Row::value)> valueOf(
    const std::array<Row, N>& table, const char* const Row::*column, QStringView text)
{
    for (const Row& row : table) {
        if (text == QLatin1String(row.*column))
            return row.value;
    }
    return std::nullopt;
}

} // namespace rurire
