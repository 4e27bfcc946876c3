#pragma once

// One row of a label-value grid: a muted label in a 132-wide column, a selectable value of at most two
// lines, and a copy button or an empty box of the same size. Main thread only.

#include <QColor>
#include <QString>

#include <optional>

class CopyValueButton;
class LineLimitedLabel;
class QGridLayout;
class QLabel;
class QWidget;

class StatusRow
{
public:
    static constexpr int labelWidth = 132;

    // Places the row's three cells in `row` of `grid`; their widgets belong to the grid's widget.
    StatusRow(QGridLayout& grid, int row, const QString& label, const QString& value,
        const QColor& valueColor, const std::optional<QString>& copyValue = std::nullopt);

    // Sets up a grid for rows: the label and copy columns fixed, the value column stretching.
    static void prepareGrid(QGridLayout& grid, int columnSpacing, int rowSpacing);

    void setValue(const QString& value, const QColor& valueColor);
    void setCopyValue(const QString& copyValue); // only for rows built with a copy button

    QLabel* labelWidget() const { return m_label; }
    LineLimitedLabel* valueWidget() const { return m_value; }
    CopyValueButton* copyButton() const { return m_copy; }
    QWidget* trailingWidget() const { return m_trailing; }

private:
    QLabel* m_label;
    LineLimitedLabel* m_value;
    CopyValueButton* m_copy = nullptr;
    QWidget* m_trailing;
};
