/*
 * Pins down the theme's colours, alphas and text sizes, and proves that its fonts come from
 * bundled files. The first two tests read values straight from the theme. The font test writes a
 * font configuration that lists no fonts, points the environment at it and starts a child process,
 * whose printed font names are matched against the expected ones.
 */
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/TaviThemeInstaller.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

TEST(TaviThemeTest, ColoursAndNeutralAlphas)
{
    EXPECT_EQ(TaviTheme::red(), QColor::fromRgbF(0.91f, 0.05f, 0.04f));
    // Each channel is scaled to 255 and rounded: 0.91 gives 232 (e8), 0.05 gives 13 (0d) and 0.04
    // gives 10 (0a).
    EXPECT_EQ(TaviTheme::red().name(), QStringLiteral("#e80d0a"));
    EXPECT_EQ(TaviTheme::deepRed().name(), QStringLiteral("#750303"));
    EXPECT_NEAR(TaviTheme::card().alphaF(), 0.68, 0.005);
    // The mask drops the alpha byte, so this says that the card colour is black whatever its
    // opacity.
    EXPECT_EQ(TaviTheme::card().rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(TaviTheme::stroke().alphaF(), 0.12, 0.005);
    EXPECT_NEAR(TaviTheme::muted().alphaF(), 0.62, 0.005);
    EXPECT_NEAR(TaviTheme::dim().alphaF(), 0.42, 0.005);
    EXPECT_NEAR(TaviTheme::softFill().alphaF(), 0.075, 0.005);
    EXPECT_NEAR(TaviTheme::cardStrong().alphaF(), 0.78, 0.005);
    EXPECT_NEAR(TaviTheme::dashboardGrayTop().alphaF(), 0.13, 0.005);
    EXPECT_NEAR(TaviTheme::dashboardGrayBottom().alphaF(), 0.055, 0.005);
    EXPECT_NEAR(TaviTheme::dashboardStroke().alphaF(), 0.16, 0.005);

    // The alpha argument matters only for the neutral tone; these three return their theme colour
    // unchanged although 0.42 is passed.
    EXPECT_EQ(TaviTheme::toneColor(StatusPillTone::success, 0.42), TaviTheme::green());
    EXPECT_EQ(TaviTheme::toneColor(StatusPillTone::warning, 0.42), TaviTheme::orange());
    EXPECT_EQ(TaviTheme::toneColor(StatusPillTone::danger, 0.42), TaviTheme::red());
    EXPECT_NEAR(
        TaviTheme::toneColor(StatusPillTone::neutral, TaviTheme::pillNeutralAlpha).alphaF(), 0.42, 0.005);
    EXPECT_NEAR(
        TaviTheme::toneColor(StatusPillTone::neutral, TaviTheme::infoTileNeutralAlpha).alphaF(), 0.72, 0.005);
    EXPECT_NEAR(
        TaviTheme::toneColor(StatusPillTone::neutral, TaviTheme::dashboardNeutralAlpha).alphaF(), 0.7, 0.005);
    // A colour drawn at an alpha multiplies its own.
    EXPECT_NEAR(TaviTheme::withAlpha(TaviTheme::dim(), 0.18).alphaF(), 0.0756, 0.003);
}

TEST(TaviThemeTest, TextSizesArePixelsAndDigitsShareOneWidth)
{
    // A font sized in points reports a pixel size of -1, so these checks also prove that the sizes
    // are set in pixels.
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::caption).pixelSize(), 10);
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::subheadline).pixelSize(), 11);
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::headline).weight(), QFont::Bold);
    // A weight passed in replaces the style's default, which is bold for a headline.
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::headline, QFont::DemiBold).weight(), QFont::DemiBold);
    // Comparing each digit with zero is enough to show that all ten share one width, so a changing
    // number keeps its place.
    const QFontMetricsF metrics(TaviTheme::monoDigitFont(TaviTextStyle::subheadline));
    for (QChar digit : QStringLiteral("123456789"))
        EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0')))
            << digit.toLatin1();
}

// macOS has no DejaVu. A child process whose font configuration is empty, so that it has no system font at
// all, stands in for it: every face the theme and the log ask for must then come from the bundled files.
TEST(TaviThemeFontsDeathTest, EveryFaceTheThemeAsksForIsBundled)
{
    // The folder must outlive the child, which reads its font configuration from here and may
    // write its cache here too.
    QTemporaryDir folder;
    QFile configuration(folder.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    // With no directory element in it, the configuration gives fontconfig nowhere to look for
    // fonts.
    configuration.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + QFile::encodeName(folder.path())
        + "</cachedir></fontconfig>\n");
    configuration.close();
    // Set before the child starts, so that it inherits the variable and its font system sees it
    // from the beginning.
    const ScopedEnvironment noSystemFonts("FONTCONFIG_FILE", QFile::encodeName(configuration.fileName()));

    // This style runs the test program afresh for the child instead of only forking, so fonts
    // already loaded in the parent do not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through standard error, which the pattern at the end is matched against;
    // the styles are sorted so that their order is fixed.
    EXPECT_EXIT(
        {
            // First the faces the window gets from the fonts the start loaded, then what that loading added.
            const auto face = [](const QFont& font) {
                // The font info describes the face actually matched, not the one asked for, so a
                // fallback would show up under another name.
                const QFontInfo info(font);
                return info.family() + QLatin1Char(' ') + info.styleName()
                    + (info.fixedPitch() ? QStringLiteral(" fixed") : QString());
            };
            std::fprintf(stderr, "[%s] [%s] [%s] [%s]",
                qUtf8Printable(face(TaviTheme::font(TaviTextStyle::body))),
                qUtf8Printable(face(TaviTheme::font(TaviTextStyle::headline))),
                qUtf8Printable(face(TaviTheme::systemFont(40, QFont::Black))),
                qUtf8Printable(face(
                    TaviTheme::font(TaviTextStyle::caption, QFont::Normal, TaviFontDesign::monospaced))));
            QStringList loaded;
            for (int id : TaviTheme::loadBundledFonts())
                loaded += QFontDatabase::applicationFontFamilies(id);
            QStringList styles = QFontDatabase::styles(QStringLiteral("DejaVu Sans"));
            styles.sort();
            std::fprintf(stderr, " [%s] [%s]\n", qUtf8Printable(loaded.join(QLatin1Char('|'))),
                qUtf8Printable(styles.join(QLatin1Char('|'))));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "\\[DejaVu Sans Book\\] \\[DejaVu Sans Bold\\] \\[DejaVu Sans Bold\\] "
        "\\[DejaVu Sans Mono Book fixed\\] \\[DejaVu Sans\\|DejaVu Sans\\|DejaVu Sans Mono\\] "
        "\\[Bold\\|Book\\]");
}
