#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <memory>

TEST(PlainTextLabels, MarkupLooksLikeText)
{
    QLabel* label
        = rurire::makeLabel(QStringLiteral("<b>x</b>"), TaviTheme::font(TaviTextStyle::body), Qt::white);
    std::unique_ptr<QLabel> owner(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>x</b>"));
    LineLimitedLabel limited(
        QStringLiteral("<a href=\"x\">link</a>"), TaviTheme::font(TaviTextStyle::body), Qt::white, 2);
    EXPECT_EQ(limited.textFormat(), Qt::PlainText);
    EXPECT_FALSE(limited.openExternalLinks());
}
