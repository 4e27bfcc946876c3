/*
 * Checks the status pill at two levels: the pixels its painter lays down in four tones, and the
 * size and state of the widget. The painting test renders a pill at the painter's own size hint
 * and compares sampled pixels with theme colours stacked over black, while the size test rebuilds
 * the expected width from the caption font's metrics.
 */
#include "KitPixels.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/TaviTheme.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

TEST(StatusPillTest, PaintsDotFillAndOutlineInTheTone)
{
    struct Case
    {
        StatusPillTone tone;
        QColor color;
    };
    const Case cases[] = {
        {StatusPillTone::success, TaviTheme::green()},
        {StatusPillTone::warning, TaviTheme::orange()},
        {StatusPillTone::danger, TaviTheme::red()},
        {StatusPillTone::neutral, TaviTheme::white(0.42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tone));
        const QSize size = StatusPillPainter::sizeHint(QStringLiteral("Ready"));
        const QImage image = render(size, [&](QPainter& p, const QRectF& r) {
            StatusPillPainter::paint(p, r, QStringLiteral("Ready"), c.tone);
        });
        const int midY = size.height() / 2;
        // Alphas multiply: the neutral tone is white at 0.42, so its fill ends up at about 0.076,
        // far fainter than the red one at 0.18.
        const QColor fill = TaviTheme::withAlpha(c.color, 0.18);
        // The dot sits 10 in from the left edge and is 7 across, on the fill.
        EXPECT_TRUE(near(image.pixel(13, midY), overBlack({fill, c.color})));
        // Fill between the title and the outline.
        EXPECT_TRUE(near(image.pixel(size.width() / 2, 2), overBlack({fill})));
        // The 1-pt outline on the top edge, over the fill.
        EXPECT_TRUE(
            near(image.pixel(size.width() / 2, 0), overBlack({fill, TaviTheme::withAlpha(c.color, 0.5)})));
    }
}

TEST(StatusPillTest, SizeFollowsTheTitle)
{
    const QFontMetricsF metrics(TaviTheme::font(TaviTextStyle::caption, QFont::Bold));
    StatusPill pill(QStringLiteral("Armed"), StatusPillTone::danger);
    // From left to right: 10 of padding, the 7-wide dot, a gap of 7, the title and 10 of padding;
    // the tolerance of 1 absorbs rounding.
    EXPECT_NEAR(
        pill.sizeHint().width(), 10 + 7 + 7 + metrics.horizontalAdvance(QStringLiteral("Armed")) + 10, 1);
    EXPECT_GE(pill.sizeHint().height(), 7 + 7 + 7);
    pill.set(QStringLiteral("Disarmed"), StatusPillTone::neutral);
    EXPECT_EQ(pill.title(), QStringLiteral("Disarmed"));
    EXPECT_EQ(pill.tone(), StatusPillTone::neutral);
}
