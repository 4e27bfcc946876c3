#pragma once

// One row table per enumeration and the two lookups over it: the row of an enumerator, and the
// enumerator whose text in a given column matches exactly; and the list of a table's enumerators.
// Any thread; the tables are constant.

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// An enumeration and its rows declared from one list, so that the two cannot drift. LIST(X) calls
// X(enumerator, columns...) once per enumerator, in declaration order:
//     enum class Mode { RURIRE_MODES(RURIRE_ENUMERATOR) };
//     inline constexpr auto modeRows = RURIRE_ENUM_ROWS(Mode, ModeRow, RURIRE_MODES);
// A row type has a `value` member (the enumerator) first, then the columns in the list's order.
#define RURIRE_ENUMERATOR(name, ...) name,
#define RURIRE_ENUM_ROW(name, ...) {name, __VA_ARGS__},
#define RURIRE_ENUM_ROWS(Enum, Row, LIST)                                                                    \
    [] {                                                                                                     \
        using enum Enum;                                                                                     \
        return std::to_array<Row>({LIST(RURIRE_ENUM_ROW)});                                                  \
    }()

namespace rurire {

// Whether row i holds enumerator i for every row: the form of an enumeration's table, which rowOf reads by
// index. Each table says so in a static_assert beside it; one declared from its enumeration's list always is.
template <typename Row, std::size_t N> constexpr bool isInDeclarationOrder(const std::array<Row, N>& table)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].value != decltype(Row::value)(i))
            return false;
    }
    return true;
}

// An enumeration's table lists every enumerator once, in declaration order (isInDeclarationOrder). A value
// that is no enumerator can come only from a bad cast; at() refuses it rather than read past the table.
template <typename Row, std::size_t N, typename Enum>
constexpr const Row& rowOf(const std::array<Row, N>& table, Enum value)
{
    return table.at(static_cast<std::size_t>(value));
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
