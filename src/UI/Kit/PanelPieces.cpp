/*
 * Builds ready-styled RoundedPanel widgets for the panels and adds stretching gaps to box layouts.
 */
#include "UI/Kit/PanelPieces.h"

#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/TaviTheme.h"

#include <QSpacerItem>
#include <QVBoxLayout>

namespace rurire {

QWidget* makeDivider(QWidget* parent)
{
    auto* line = new RoundedPanel(parent);
    line->setFill(TaviTheme::stroke());
    line->setRadius(0);
    line->setOutline(Qt::transparent, 0);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

QWidget* makeSoftBox(QVBoxLayout*& layout, int spacing, int radius, QWidget* parent)
{
    auto* box = new RoundedPanel(parent);
    box->setFill(TaviTheme::softFill());
    box->setRadius(radius);
    box->setOutline(TaviTheme::stroke());
    // The layout is installed on the box, which owns it; the caller's pointer is only for adding
    // content.
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(spacing);
    return box;
}

void addSpacer(QBoxLayout& row, int minimumLength)
{
    // The layout counts its spacing once between the spacer's two neighbours, and this adds the
    // second: minimum 8 with spacing 10 keeps them at least 28 apart. The spacing is read now, so
    // set it on the row before calling.
    const int length = minimumLength + row.spacing();
    // The spacer must stretch along the layout's own direction only, so a column gets the length
    // as height.
    const bool across
        = row.direction() == QBoxLayout::LeftToRight || row.direction() == QBoxLayout::RightToLeft;
    row.addSpacerItem(across
            ? new QSpacerItem(length, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum)
            : new QSpacerItem(0, length, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
}

} // namespace rurire
