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

// A long text shows as its start (or its ends) would: the label lays out only what it can show.
TEST(LineLimitedLabels, ALongTextShowsWhatItsVisiblePartWould)
{
    const struct
    {
        const char* name;
        QString text;
    } texts[] = {
        {"words", QStringLiteral("Song title ").repeated(2000)},
        {"one word", QStringLiteral("x").repeated(20000)},
        {"lines", QStringLiteral("Line\n").repeated(4000)},
        {"accents", QStringLiteral("Caf\u00e9 d\u00e9j\u00e0 vu ").repeated(1500)},
    };
    const struct
    {
        const char* name;
        int maximumLines;
        std::optional<Qt::TextElideMode> singleLine;
    } shapes[] = {
        {"two lines", 2, std::nullopt},
        {"one wrapped line", 1, std::nullopt},
        {"one line elided right", 1, Qt::ElideRight},
        {"one line elided in the middle", 1, Qt::ElideMiddle},
    };
    // Short enough to be laid out whole, long enough to overflow every shape.
    constexpr qsizetype visible = 250;
    auto shown = [](const QString& text, int maximumLines, std::optional<Qt::TextElideMode> singleLine) {
        LineLimitedLabel label(text, TaviTheme::font(TaviTextStyle::body), Qt::white, maximumLines);
        if (singleLine)
            label.setSingleLine(*singleLine);
        label.resize(300, 60);
        label.show(); // the label fits its text to the width it is given
        return std::pair(label.text(), label.sizeHint());
    };
    for (const auto& text : texts) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(text.name) + ", " + shape.name);
            const QString part = shape.singleLine == Qt::ElideMiddle
                ? text.text.left(visible / 2) + text.text.right(visible / 2)
                : text.text.left(visible);
            const auto [longShown, longSize] = shown(text.text, shape.maximumLines, shape.singleLine);
            const auto [partShown, partSize] = shown(part, shape.maximumLines, shape.singleLine);
            // Compared whole, so that a failure does not print thousands of characters.
            EXPECT_TRUE(longShown == partShown)
                << longShown.size() << " characters against " << partShown.size();
            EXPECT_TRUE(longShown.contains(QChar(0x2026)));
            if (!shape.singleLine) {
                EXPECT_LE(longShown.count(QLatin1Char('\n')), shape.maximumLines - 1);
            }
            EXPECT_EQ(longSize, partSize);
        }
    }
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
