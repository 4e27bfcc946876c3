/*
 * Checks how a card's options turn into its outline, header and layout. A plain card and a warning
 * card are compared first through their getters and child widgets, then shown so that positions
 * can be read after layout. The last test samples the painted edge itself, which the getters
 * cannot prove.
 */
#include "UI/Kit/ModeIcon.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

TEST(TaviCardTest, OutlineHeaderAndMinimumHeight)
{
    TaviCard plain({.title = QStringLiteral("Outputs")});
    EXPECT_EQ(plain.outlineColor(), TaviTheme::stroke());
    EXPECT_EQ(plain.outlineWidth(), 1.0);
    EXPECT_EQ(plain.fill().color(), TaviTheme::card());
    EXPECT_EQ(plain.findChild<ModeIcon*>(), nullptr);

    TaviCard warning({.title = QStringLiteral("Pairing"),
        .systemImage = QStringLiteral("qrcode"),
        .subtitle = QStringLiteral("Scan the code."),
        .minHeight = 430,
        .isWarning = true});
    EXPECT_EQ(warning.outlineColor(), TaviTheme::withAlpha(TaviTheme::red(), 0.9));
    EXPECT_EQ(warning.outlineWidth(), 1.6);
    // The header icon exists only on the card given a system image; the plain one above has none.
    ASSERT_NE(warning.findChild<ModeIcon*>(), nullptr);
    EXPECT_EQ(warning.findChild<ModeIcon*>()->width(), 34);

    auto* content = new QLabel(QStringLiteral("content"));
    warning.addContent(content);
    warning.resize(500, 600);
    warning.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&warning));
    EXPECT_GE(warning.height(), 430);
    // Content stays at the top-left however tall the card.
    EXPECT_EQ(content->x(), TaviCard::padding);
    EXPECT_LT(content->y(), 120);

    plain.resize(400, 200);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(plain.titleLabel()->x(), TaviCard::padding);
    EXPECT_EQ(plain.titleLabel()->y(), TaviCard::padding);
}

TEST(TaviCardTest, WarningOutlineIsPainted)
{
    TaviCard card({.title = QStringLiteral("x"), .isWarning = true});
    card.resize(200, 120);
    // Grabbing renders the widget without its having been shown.
    const QImage image = card.grab().toImage();
    // Middle of the top edge: the 1.6-pt red outline.
    const QRgb edge = image.pixel(100, 0);
    // Red at alpha 0.9 adds about 209 to the red channel and about 12 to the green, so both limits
    // leave room for what lies behind.
    EXPECT_GT(qRed(edge), 150);
    EXPECT_LT(qGreen(edge), 40);
}
