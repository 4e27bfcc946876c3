/*
 * Builds the three cells of one grid row and later changes the value's text and colour and what
 * the copy button copies. The object is a plain handle: the widgets belong to the grid's parent
 * widget, so it must not be used after they are gone. prepareGrid sets up the columns that the
 * cells are placed in.
 */
#include "UI/Kit/StatusRow.h"

#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <QFontMetrics>
#include <QGridLayout>

StatusRow::StatusRow(QGridLayout& grid, int row, const QString& label, const QString& value,
    const QColor& valueColor, const std::optional<QString>& copyValue)
{
    // The grid must already belong to a widget, since that widget becomes the parent of the cells.
    QWidget* owner = grid.parentWidget();
    const QFont labelFont = TaviTheme::font(TaviTextStyle::caption, QFont::DemiBold);
    const QFont valueFont = TaviTheme::monoDigitFont(TaviTextStyle::subheadline);
    m_label = rurire::makeLabel(label, labelFont, TaviTheme::muted(), owner);
    m_label->setFixedWidth(labelWidth);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // First baselines line up: the smaller label font starts lower by the difference of the ascents.
    const int ascentGap = QFontMetrics(valueFont).ascent() - QFontMetrics(labelFont).ascent();
    // With ascents of 15 and 11 the label's text starts 4 lower; a negative difference counts as
    // 0.
    m_label->setContentsMargins(0, qMax(0, ascentGap), 0, 0);

    m_value = new LineLimitedLabel(value, valueFont, valueColor, 2, owner);
    m_value->setSelectable(true);

    if (copyValue) {
        m_copy = new CopyValueButton(*copyValue, label.toLower(), owner);
        m_trailing = m_copy;
    } else {
        // The box keeps trailingWidget() non-null, while m_copy stays null and makes setCopyValue
        // do nothing.
        m_trailing = new QWidget(owner);
        m_trailing->setFixedSize(CopyValueButtonPainter::side, CopyValueButtonPainter::side);
    }
    grid.addWidget(m_label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid.addWidget(m_value, row, 1, Qt::AlignTop);
    grid.addWidget(m_trailing, row, 2, Qt::AlignLeft | Qt::AlignTop);
}

void StatusRow::prepareGrid(QGridLayout& grid, int columnSpacing, int rowSpacing)
{
    grid.setHorizontalSpacing(columnSpacing);
    grid.setVerticalSpacing(rowSpacing);
    grid.setColumnMinimumWidth(0, labelWidth);
    grid.setColumnStretch(0, 0);
    grid.setColumnStretch(1, 1);
    grid.setColumnMinimumWidth(2, CopyValueButtonPainter::side);
    grid.setColumnStretch(2, 0);
}

void StatusRow::setValue(const QString& value, const QColor& valueColor)
{
    m_value->setFullText(value);
    rurire::setLabelColor(m_value, valueColor);
}

void StatusRow::setCopyValue(const QString& copyValue)
{
    if (m_copy)
        m_copy->setValue(copyValue);
}
