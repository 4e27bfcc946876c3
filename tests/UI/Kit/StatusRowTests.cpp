/*
 * Lays two status rows into one grid, one with a copy button and one without, and checks that
 * their columns still line up. The host is sized and shown before any geometry is read, since the
 * layout places the widgets only then.
 */
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QTest>

TEST(StatusRowTest, ColumnsLineUpWithAndWithoutACopyButton)
{
    QWidget host;
    auto* grid = new QGridLayout(&host);
    StatusRow::prepareGrid(*grid, 12, 10);
    StatusRow withCopy(*grid, 0, QStringLiteral("Doruri URL"), QStringLiteral("http://192.0.2.10:5055"),
        Qt::white, QStringLiteral("http://192.0.2.10:5055"));
    StatusRow without(*grid, 1, QStringLiteral("MIDI Status"),
        QStringLiteral("A value long enough to need more than two lines when the column is narrow, so that "
                       "it is cut at the second line and never shows a third one at all, however long."),
        TaviTheme::green());
    host.resize(420, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(withCopy.labelWidget()->width(), 132);
    EXPECT_EQ(without.labelWidget()->width(), 132);
    EXPECT_EQ(withCopy.valueWidget()->x(), without.valueWidget()->x());
    // A row without a button still has a 26 by 26 widget holding the trailing place.
    EXPECT_EQ(without.trailingWidget()->size(), QSize(26, 26));
    EXPECT_EQ(withCopy.trailingWidget()->x(), without.trailingWidget()->x());
    ASSERT_NE(withCopy.copyButton(), nullptr);
    // The button's label is the row's title in lower case.
    EXPECT_EQ(withCopy.copyButton()->label(), QStringLiteral("doruri url"));
    EXPECT_EQ(without.copyButton(), nullptr);
    // One newline at most means two lines at most, and the ellipsis proves that the text was cut.
    EXPECT_LE(without.valueWidget()->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(without.valueWidget()->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(without.valueWidget()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(without.valueWidget()->textFormat(), Qt::PlainText);
}
