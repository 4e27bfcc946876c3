/*
 * Builds a title label above one row per step, each row pairing a fixed-width number with a
 * wrapping text. No copy of the steps is kept: numbers() reads the number labels back through an
 * object name they share.
 */
#include "UI/Kit/HelpSteps.h"

#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

HelpSteps::HelpSteps(const QString& title, const QStringList& steps, int numberColumnWidth, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(rurire::makeLabel(
        title, TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold), Qt::white, this));
    const QFont numberFont = TaviTheme::monoDigitFont(TaviTextStyle::caption, QFont::DemiBold);
    const QFont textFont = TaviTheme::font(TaviTextStyle::caption);
    // Counting starts at 1 on screen, so steps[0] is shown as "1."; an empty list leaves the title
    // alone.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* number = rurire::makeLabel(
            QString::number(i + 1) + QLatin1Char('.'), numberFont, TaviTheme::muted(), this);
        // numbers() searches for this exact name, so change it in both places together.
        number->setObjectName(QStringLiteral("helpSteps.number"));
        number->setFixedWidth(numberColumnWidth);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QLabel* text = rurire::makeWrappingLabel(steps[i], textFont, TaviTheme::muted(), this);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
}

// The labels come back in child order, which is the order the constructor made them, so three
// steps give "1.", "2.", "3.".
QStringList HelpSteps::numbers() const
{
    QStringList shown;
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("helpSteps.number")))
        shown << label->text();
    return shown;
}
