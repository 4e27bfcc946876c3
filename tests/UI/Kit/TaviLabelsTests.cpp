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

// A one-line label with a minimum scale shrinks its font to fit the whole text, and cuts the text only
// once the font is down to that scale.
TEST(LineLimitedLabels, AOneLineTextShrinksBeforeItIsCut)
{
    const QFont font = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
    const QString text = QStringLiteral("Listening on http://192.0.2.10:5055 for the phone");
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    struct Case
    {
        const char* name;
        qreal widthShare; // of the text's natural width
        bool whole;
        bool shrunk;
    };
    const Case cases[] = {
        {"room for the whole text", 1.1, true, false},
        {"a little short", 0.85, true, true},
        {"short beyond the smallest size", 0.5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineLimitedLabel label(text, font, Qt::white, 1);
        label.setMinimumScale(0.72);
        label.resize(int(natural * c.widthShare), label.heightForWidth(int(natural * c.widthShare)));
        label.show();
        EXPECT_EQ(label.text() == text, c.whole) << label.text().toStdString();
        const qreal size
            = label.font().pointSizeF() > 0 ? label.font().pointSizeF() : label.font().pixelSize();
        const qreal full = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
        EXPECT_EQ(size < full, c.shrunk);
        EXPECT_GE(size, full * 0.72 - 1);
        EXPECT_EQ(label.sizeHint().width(), LineLimitedLabel(text, font, Qt::white, 1).sizeHint().width())
            << "measured at its full size";
    }
}
