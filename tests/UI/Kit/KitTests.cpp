/*
 * Checks the kit's theme, painters, widgets, layouts and helpers one by one. Painter tests draw
 * into a black image through `render`, work out the colour to expect with `overBlack` and compare
 * single pixels through `near`. Where geometry or events matter, the widget is first shown and its
 * events are run, because layout and painting happen only then. Expected sizes are spelled out as
 * sums of paddings, gaps and text widths, so a change to a painter's measures has to be made here
 * as well. The clipboard and the environment belong to the whole process, so the tests that need
 * them set their own values.
 */
#include "UI/Kit/AdaptiveGridLayout.h"
#include "UI/Kit/CopyValueButton.h"
#include "UI/Kit/EmptyStateView.h"
#include "UI/Kit/HelpSteps.h"
#include "UI/Kit/InfoTile.h"
#include "UI/Kit/ModeIcon.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Kit/ScrollEndKeeper.h"
#include "UI/Kit/StatusPill.h"
#include "UI/Kit/StatusRow.h"
#include "UI/Kit/TaviButton.h"
#include "UI/Kit/TaviCard.h"
#include "UI/Kit/TaviIcons.h"
#include "UI/Kit/TaviLabels.h"
#include "UI/Kit/TaviPainting.h"
#include "UI/Kit/TaviStyle.h"
#include "UI/Kit/TaviTheme.h"
#include "UI/Kit/VisibleRefresh.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Channel-wise closeness of an 8-bit sample to an expected colour composited over black.
::testing::AssertionResult near(QRgb actual, const QColor& expectedOverBlack, int tolerance = 2)
{
    // Alpha is left out, as the images from `render` have none.
    const int r = qRed(actual), g = qGreen(actual), b = qBlue(actual);
    const int er = expectedOverBlack.red(), eg = expectedOverBlack.green(), eb = expectedOverBlack.blue();
    // Each channel has to be close by itself. The tolerance takes up the rounding to 8 bits that
    // happens in the image with every blended layer, while the expected colour is rounded once.
    if (qAbs(r - er) <= tolerance && qAbs(g - eg) <= tolerance && qAbs(b - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "got (" << r << "," << g << "," << b << ") expected (" << er << "," << eg << "," << eb << ")";
}

// The layers, bottom first, composited over black.
QColor overBlack(std::initializer_list<QColor> layers)
{
    // Starts from black, the colour `render` fills its image with; the two have to agree.
    qreal r = 0, g = 0, b = 0;
    for (const QColor& c : layers) {
        const qreal a = c.alphaF();
        // Each layer covers its share of what lies below: white at 0.5 drawn twice gives 0.5 and
        // then 0.5 × 0.5 + 0.5 = 0.75.
        r = r * (1 - a) + c.redF() * a;
        g = g * (1 - a) + c.greenF() * a;
        b = b * (1 - a) + c.blueF() * a;
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Renders a painter call into an opaque black image.
template <typename Paint> QImage render(QSize size, Paint paint)
{
    // A format without alpha, so a translucent colour is blended into the black at once and a
    // pixel can be read as it looks.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

TEST(TaviThemeTest, ColoursAndNeutralAlphas)
{
    EXPECT_EQ(TaviTheme::red(), QColor::fromRgbF(0.91f, 0.05f, 0.04f));
    // The fractions come out as the nearest 8-bit values: 0.91 × 255 = 232.05 is e8, 0.05 × 255 =
    // 12.75 is 0d and 0.04 × 255 = 10.2 is 0a.
    EXPECT_EQ(TaviTheme::red().name(), QStringLiteral("#e80d0a"));
    EXPECT_EQ(TaviTheme::deepRed().name(), QStringLiteral("#750303"));
    // One 8-bit step of alpha is about 0.004, so the tolerance of 0.005 lets a rounded value pass
    // but not one that is two steps away.
    EXPECT_NEAR(TaviTheme::card().alphaF(), 0.68, 0.005);
    // Masks the alpha off: the card is pure black and gets its look from its transparency alone.
    EXPECT_EQ(TaviTheme::card().rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(TaviTheme::stroke().alphaF(), 0.12, 0.005);
    EXPECT_NEAR(TaviTheme::muted().alphaF(), 0.62, 0.005);
    EXPECT_NEAR(TaviTheme::dim().alphaF(), 0.42, 0.005);
    EXPECT_NEAR(TaviTheme::softFill().alphaF(), 0.075, 0.005);
    EXPECT_NEAR(TaviTheme::cardStrong().alphaF(), 0.78, 0.005);
    EXPECT_NEAR(TaviTheme::dashboardGrayTop().alphaF(), 0.13, 0.005);
    EXPECT_NEAR(TaviTheme::dashboardGrayBottom().alphaF(), 0.055, 0.005);
    EXPECT_NEAR(TaviTheme::dashboardStroke().alphaF(), 0.16, 0.005);

    // The second argument matters to the neutral tone only. The other three come back as their
    // full colours although 0.42 is passed.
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
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::caption).pixelSize(), 10);
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::subheadline).pixelSize(), 11);
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::headline).weight(), QFont::Bold);
    // A weight that is passed replaces the style's own, which for a headline is bold.
    EXPECT_EQ(TaviTheme::font(TaviTextStyle::headline, QFont::DemiBold).weight(), QFont::DemiBold);
    // With digits of one width, a number that changes does not push the text beside it about. Zero
    // is the measure the other nine are held against.
    const QFontMetricsF metrics(TaviTheme::monoDigitFont(TaviTextStyle::subheadline));
    for (QChar digit : QStringLiteral("123456789"))
        EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0')))
            << digit.toLatin1();
}

// macOS has no DejaVu. A child process whose font configuration is empty, so that it has no system font at
// all, stands in for it: every face the theme and the log ask for must then come from the bundled files.
TEST(TaviThemeFontsDeathTest, EveryFaceTheThemeAsksForIsBundled)
{
    // Holds the configuration and the font cache, and removes both at the end of the test. It has
    // to outlive the child process, which starts with this configuration.
    QTemporaryDir folder;
    QFile configuration(folder.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    // Names a cache folder but no font folder, so fontconfig finds no font on the system.
    configuration.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + QFile::encodeName(folder.path())
        + "</cachedir></fontconfig>\n");
    configuration.close();
    // Set in the parent so that the child inherits it: the child's application starts before any
    // test body runs there, and that is when it has to meet the empty configuration.
    const ScopedEnvironment noSystemFonts("FONTCONFIG_FILE", QFile::encodeName(configuration.fileName()));

    // This style runs the test program anew for the child. A mere fork would carry over the fonts
    // the parent has already loaded, and the empty configuration would come too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child writes its findings to stderr, where they are matched against the pattern at the
    // end; the brackets and bars in it are escaped because it is a regular expression. Leaving by
    // `_Exit` skips exit handlers and destructors of static objects, so nothing done while
    // shutting down can change the exit code.
    EXPECT_EXIT(
        {
            // First the faces the window gets from the fonts the start loaded, then what that loading added.
            const auto face = [](const QFont& font) {
                // QFontInfo tells which face was really matched, whereas the QFont only repeats
                // what was asked for.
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

TEST(TaviIconsTest, EverySymbolNameResolvesToAPicture)
{
    const QStringList names = rurire::knownSymbolNames();
    // An empty list would let the loop below pass without checking a single symbol.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const QString file = rurire::symbolFile(name);
        // Ends the test at the first name without a file, as the checks that follow need one.
        ASSERT_FALSE(file.isEmpty()) << qPrintable(name);
        EXPECT_TRUE(QFile::exists(file)) << qPrintable(name) << " " << qPrintable(file);
        const QPixmap pixmap = TaviIcons::symbol(name, 16, Qt::white, 1.0);
        ASSERT_FALSE(pixmap.isNull()) << qPrintable(name);
        const QImage image = pixmap.toImage();
        // A picture can load and still be blank, so one pixel that is not fully transparent is
        // looked for. Both loops stop as soon as it is found.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << qPrintable(name) << " draws nothing";
    }
    for (const char* asset : {"TaviBackground", "TaviTitle", "ProToolsLogo"})
        EXPECT_TRUE(QFile::exists(rurire::assetFile(QLatin1String(asset)))) << asset;
    // The licence text has to be compiled into the resources together with the icons.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/LICENSE-bootstrap-icons.txt")));
}

// The wordmark's letters reach across the 184 points it is shown at: they are outlines, which no renderer
// spaces otherwise.
TEST(TaviIconsTest, TheWordmarkFillsItsWidth)
{
    const QString title = QStringLiteral("TaviTitle");
    // The aspect is width over height, so dividing the width by it gives a box of the wordmark's
    // own shape, and fitting leaves no bars at the sides.
    const QSize size(184, qRound(184 / TaviIcons::assetAspect(title)));
    const QImage image = render(size,
        [&](QPainter& p, const QRectF& r) { TaviIcons::paintAsset(p, r, title, TaviIcons::Scaling::fit); });
    // Starts with the edges crossed over: if nothing bright is found, left stays 184 and right
    // stays -1, and both checks fail.
    int left = size.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Passes over the faint pixels of smoothed edges, so that the edges found are those of
            // solid strokes.
            if (qGray(image.pixel(x, y)) > 64) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    EXPECT_LE(left, 4);
    // The last column is 183, so a bright pixel has to lie in column 180 or beyond.
    EXPECT_GE(right, size.width() - 4);
}

TEST(TaviIconsTest, AnUnknownNameDrawsNothing)
{
    // An unknown name is followed through three stages: the lookup gives no file, the symbol is a
    // null pixmap, and painting it leaves the black image as it was.
    EXPECT_TRUE(rurire::symbolFile(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(TaviIcons::symbol(QStringLiteral("no.such.symbol"), 16, Qt::white, 1.0).isNull());
    const QImage image = render(QSize(20, 20), [](QPainter& p, const QRectF& r) {
        TaviIcons::paintSymbol(p, r, QStringLiteral("no.such.symbol"), 16, Qt::white);
    });
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
}

// Reads one pixel for each part of the pill, in places where the title does not reach, and repeats
// that for the four tones.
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
        // Rendered at the pill's own size, so the distances below are those a real pill has.
        const QSize size = StatusPillPainter::sizeHint(QStringLiteral("Ready"));
        const QImage image = render(size, [&](QPainter& p, const QRectF& r) {
            StatusPillPainter::paint(p, r, QStringLiteral("Ready"), c.tone);
        });
        // The dot runs from 10 to 17, so its middle is at 13.5 and column 13 lies well inside it.
        const int midY = size.height() / 2;
        // The fill is the tone at 0.18 of its own alpha; for the neutral tone that is 0.42 × 0.18,
        // about 0.076.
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
    // From left to right: the margin of 10, the dot of 7, a gap of 7, the title and the margin of
    // 10. The tolerance of 1 allows for rounding to whole points.
    EXPECT_NEAR(
        pill.sizeHint().width(), 10 + 7 + 7 + metrics.horizontalAdvance(QStringLiteral("Armed")) + 10, 1);
    EXPECT_GE(pill.sizeHint().height(), 7 + 7 + 7);
    // Title and tone are replaced by one call; the pill is not built anew.
    pill.set(QStringLiteral("Disarmed"), StatusPillTone::neutral);
    EXPECT_EQ(pill.title(), QStringLiteral("Disarmed"));
    EXPECT_EQ(pill.tone(), StatusPillTone::neutral);
}

// Checks the colours the painter names for a style, and then that the painted button really shows
// the fill.
TEST(TaviButtonTest, StylesFillAndOutline)
{
    struct Case
    {
        TaviButtonStyle style;
        QColor fill;
        QColor outline;
    };
    const Case cases[] = {
        {TaviButtonStyle::primary, TaviTheme::withAlpha(TaviTheme::red(), 0.92), TaviTheme::white(0.18)},
        {TaviButtonStyle::secondary, TaviTheme::white(0.11), TaviTheme::stroke()},
        {TaviButtonStyle::destructive, TaviTheme::withAlpha(TaviTheme::deepRed(), 0.95),
            TaviTheme::withAlpha(TaviTheme::red(), 0.45)},
        {TaviButtonStyle::stop, TaviTheme::red(), TaviTheme::white(0.18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        EXPECT_EQ(TaviButtonPainter::fill(c.style), c.fill);
        EXPECT_EQ(TaviButtonPainter::outline(c.style), c.outline);
        const QImage image = render(QSize(120, 42), [&](QPainter& p, const QRectF& r) {
            // Without title or symbol nothing can cover the fill at the pixel read below, which
            // lies halfway down the 42 points and far enough in to clear the outline.
            TaviButtonPainter::paint(p, r, {QString(), QString(), c.style});
        });
        EXPECT_TRUE(near(image.pixel(6, 21), overBlack({c.fill})));
    }
}

// Two buttons share a row of known width: the one that hugs gets just what its content needs, and
// the one that fills gets the rest.
TEST(TaviButtonTest, HugsItsContentOrFillsTheWidth)
{
    const QString title = QStringLiteral("Clear Cached Songs");
    // Measured with the font the button is expected to use; with another weight the sum below
    // would not come out.
    const qreal titleWidth = QFontMetricsF(TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold))
                                 .horizontalAdvance(title);
    QWidget host;
    host.resize(600, 100);
    auto* row = new QHBoxLayout(&host);
    // With no margins, the two buttons and the gap between them make up the full 600.
    row->setContentsMargins(0, 0, 0, 0);
    auto* hugging = new TaviButton(title, QStringLiteral("trash"), TaviButtonStyle::destructive, false, {});
    auto* filling = new TaviButton(QStringLiteral("Send"), {}, TaviButtonStyle::primary, true, {});
    row->addWidget(hugging);
    row->addWidget(filling);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The padding of 13, the icon's place of 18, a gap of 8, the title and the padding of 13
    // again.
    EXPECT_NEAR(hugging->width(), 13 + 18 + 8 + titleWidth + 13, 1.5);
    EXPECT_GE(hugging->height(), 42);
    EXPECT_EQ(filling->width(), 600 - hugging->width() - row->spacing());
    EXPECT_GE(filling->height(), 42);
}

TEST(TaviButtonTest, ALongTitleShrinksThenElidesOnOneLine)
{
    const QFont base = TaviTheme::font(TaviTextStyle::subheadline, QFont::DemiBold);
    const QString title = QStringLiteral("A very long button title that does not fit");
    const qreal natural = QFontMetricsF(base).horizontalAdvance(title);
    // A tenth too little room can be won back by a smaller font, which is tried before any text is
    // cut.
    const QFont slightly = rurire::fittedFont(base, title, natural * 0.9, 0.78);
    EXPECT_LT(slightly.pixelSize(), base.pixelSize());
    // At 0.3 of the width no permitted size is enough, so the font stops at its floor: 11 × 0.78 =
    // 8.58, cut to 8 pixels.
    const QFont floor = rurire::fittedFont(base, title, natural * 0.3, 0.78);
    EXPECT_EQ(floor.pixelSize(), int(base.pixelSize() * 0.78));
    // With a point to spare the font keeps its size, so a title that fits is left alone.
    EXPECT_EQ(rurire::fittedFont(base, title, natural + 1, 0.78).pixelSize(), base.pixelSize());
}

TEST(TaviButtonTest, ClickRunsTheActionOnceAndNeverWhileDisabled)
{
    int runs = 0;
    TaviButton button(QStringLiteral("Stop"), QStringLiteral("stop.fill"), TaviButtonStyle::stop, false,
        [&runs] { ++runs; });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The same click on a disabled button has to leave the count at 1.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // Tab reaches the button, but a click does not move the focus to it.
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
}

TEST(TaviCardTest, OutlineHeaderAndMinimumHeight)
{
    TaviCard plain({.title = QStringLiteral("Outputs")});
    EXPECT_EQ(plain.outlineColor(), TaviTheme::stroke());
    EXPECT_EQ(plain.outlineWidth(), 1.0);
    EXPECT_EQ(plain.fill().color(), TaviTheme::card());
    // Without a system image the card makes no icon at all, not an empty one.
    EXPECT_EQ(plain.findChild<ModeIcon*>(), nullptr);

    TaviCard warning({.title = QStringLiteral("Pairing"),
        .systemImage = QStringLiteral("qrcode"),
        .subtitle = QStringLiteral("Scan the code."),
        .minHeight = 430,
        .isWarning = true});
    EXPECT_EQ(warning.outlineColor(), TaviTheme::withAlpha(TaviTheme::red(), 0.9));
    EXPECT_EQ(warning.outlineWidth(), 1.6);
    // Asserted and not just expected, because the next line uses the pointer.
    ASSERT_NE(warning.findChild<ModeIcon*>(), nullptr);
    EXPECT_EQ(warning.findChild<ModeIcon*>()->width(), 34);

    auto* content = new QLabel(QStringLiteral("content"));
    warning.addContent(content);
    // Much taller than the content needs, so there is spare height that could push the content
    // down.
    warning.resize(500, 600);
    warning.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&warning));
    EXPECT_GE(warning.height(), 430);
    // Content stays at the top-left however tall the card.
    EXPECT_EQ(content->x(), TaviCard::padding);
    // Below the header but near the top: the spare height of the 600 goes beneath the content.
    EXPECT_LT(content->y(), 120);

    plain.resize(400, 200);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    // With no icon before it, the title itself starts at the padding on both sides.
    EXPECT_EQ(plain.titleLabel()->x(), TaviCard::padding);
    EXPECT_EQ(plain.titleLabel()->y(), TaviCard::padding);
}

TEST(TaviCardTest, WarningOutlineIsPainted)
{
    TaviCard card({.title = QStringLiteral("x"), .isWarning = true});
    card.resize(200, 120);
    // The card is never shown; grabbing lays it out and paints it all the same.
    const QImage image = card.grab().toImage();
    // Middle of the top edge: the 1.6-pt red outline.
    const QRgb edge = image.pixel(100, 0);
    // The outline is red at 0.9, which over black is about 209 red and 11 green. The wide limits
    // leave room for smoothing and for what lies beneath.
    EXPECT_GT(qRed(edge), 150);
    EXPECT_LT(qGreen(edge), 40);
}

// Draws boxes that are alike but for a detail, one after another, and reads the fill, the outline
// and the pixel just outside. A frame reused for the wrong box would show the colours of an
// earlier row.
TEST(RoundedFramesTest, EachLookAndPlaceIsDrawnAsItsOwnFrame)
{
    const QColor red = TaviTheme::red();
    const QColor green = TaviTheme::green();
    // The same box again and again in different looks and at different places within a pixel: each
    // shows its own fill, outline and edge, never a frame drawn for another.
    struct Case
    {
        const char* what;
        QRectF box;
        QBrush fill;
        QColor outline;
        // Image pixels to one point, as on a screen of high density.
        qreal ratio;
    };
    // The order counts: several neighbours differ in a single respect, such as the fill, the
    // outline, the place or the direction of the gradient, so leaving that respect out of a
    // comparison would show up in the next row.
    const Case cases[] = {
        {"red", QRectF(10, 10, 80, 40), red, Qt::white, 1},
        {"green, same size", QRectF(10, 10, 80, 40), green, Qt::white, 1},
        {"green, red outline", QRectF(10, 10, 80, 40), green, red, 1},
        {"half a pixel along", QRectF(10.5, 10, 80, 40), green, red, 1},
        {"top to bottom, white to black", QRectF(10, 10, 80, 40),
            rurire::unitGradient({0, 0}, {0, 1}, {Qt::white, Qt::black}), Qt::white, 1},
        {"top to bottom, black to white", QRectF(10, 10, 80, 40),
            rurire::unitGradient({0, 0}, {0, 1}, {Qt::black, Qt::white}), Qt::white, 1},
        {"twice the pixels", QRectF(10, 10, 80, 40), red, green, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawn twice, so that a frame kept from the first time has to look right the second time
        // too.
        for (int time = 0; time < 2; ++time) {
            QImage image(QSize(100, 60) * c.ratio, QImage::Format_RGB32);
            // From here on the painter works in points: at a ratio of 2 the image has 200 × 120
            // pixels, but the box is still given as 80 × 40.
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::black);
            {
                // The inner block ends the painter before any pixel is read.
                QPainter painter(&image);
                rurire::paintRoundedBox(painter, c.box, 8, c.fill, c.outline, 1);
            }
            // Turns points into pixels: at a ratio of 2 the centre (50, 30) is read at pixel (100,
            // 60).
            auto at = [&](qreal x, qreal y) { return image.pixel(int(x * c.ratio), int(y * c.ratio)); };
            const QPointF centre = c.box.center();
            // A plain fill is read at the centre. A gradient is read near its top, where it is
            // still close to its first colour: about 3.5 of 40 points down it has moved some 9
            // percent, or 22 of 255 levels, within the tolerance of 30.
            if (c.fill.style() == Qt::SolidPattern)
                EXPECT_TRUE(near(at(centre.x(), centre.y()), c.fill.color()));
            else
                EXPECT_TRUE(
                    near(at(centre.x(), c.box.top() + 3), c.fill.gradient()->stops().first().second, 30));
            // The outline lies on the box's own edge, to the part of a pixel.
            const qreal left = c.box.left();
            // On a whole pixel the outline, 1 wide, fills its column and shows its full colour.
            if (left == std::floor(left)) {
                EXPECT_TRUE(near(at(left, centre.y()), c.outline, 3));
            } else {
                // From 10.5 the outline covers only half of column 10, so red's 232 comes out near
                // 116: clearly brighter than black, yet not the full colour. A box moved to a
                // whole pixel would fail one of the two checks.
                const QRgb split = at(std::floor(left), centre.y());
                EXPECT_GT(qRed(split) + qGreen(split) + qBlue(split), 60);
                EXPECT_FALSE(near(split, c.outline, 20));
            }
            const qreal edge = std::floor(left);
            // The column before the edge stays black, so nothing is drawn outside the box.
            EXPECT_TRUE(near(at(edge - 1, centre.y()), Qt::black, 2));
        }
    }
}

TEST(RoundedFramesTest, SettingTheLookAPanelHasRepaintsNothing)
{
    RoundedPanel panel;
    panel.setFill(TaviTheme::card());
    panel.setOutline(TaviTheme::stroke());
    panel.setRadius(18);
    panel.resize(200, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Runs the paints that showing the panel still has queued, so they are not taken for the work
    // of the setters below.
    QCoreApplication::processEvents();
    int paints = 0;
    struct Counter final : QObject
    {
        int& paints;
        explicit Counter(int& p)
            : paints(p)
        {
        }
        // Only counts. Returning false lets the event go on to the panel, which still paints
        // itself.
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter(paints);
    panel.installEventFilter(&counter);
    // The same three values as above, now set on a panel that already has them.
    panel.setFill(TaviTheme::card());
    panel.setOutline(TaviTheme::stroke());
    panel.setRadius(18);
    // A repaint is queued and comes later, so a count read at once would be 0 even if one were on
    // its way.
    QTest::qWait(50);
    EXPECT_EQ(paints, 0);
    // A real change has to bring exactly one paint, which also proves that the counter sees paints
    // at all.
    panel.setFill(TaviTheme::softFill());
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints == 1; }, 1000));
}

TEST(ModeIconTest, AssetSymbolOrEmptyTile)
{
    // Counts pixels bright enough to belong to the white symbol or picture; the tile behind them
    // stays below 200. QRect's bottom and right are the last row and column inside it, hence the
    // comparison with `<=`.
    auto litPixels = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += qRed(image.pixel(x, y)) > 200 ? 1 : 0;
        return count;
    };
    const auto draw = [](const QString& symbol, const QString& asset) {
        return render(QSize(50, 50),
            [&](QPainter& p, const QRectF& r) { ModeIconPainter::paint(p, r, symbol, asset); });
    };
    // Without symbol and asset only the tile is left. The area keeps 2 points away from the edge,
    // clear of the outline.
    const QImage empty = draw({}, {});
    EXPECT_EQ(litPixels(empty, QRect(2, 2, 46, 46)), 0);
    const QImage symbol = draw(QStringLiteral("music.note"), {});
    // The symbol's place in a tile of 50: 0.44 × 50 = 22 across, starting at (50 - 22) / 2 = 14.
    EXPECT_GT(litPixels(symbol, QRect(14, 14, 22, 22)), 10);
    // The symbol is 0.44 of the tile: nothing bright near the edges.
    EXPECT_EQ(litPixels(symbol, QRect(2, 2, 46, 8)), 0);
    // An asset is painted larger than a symbol: between the insets 50 - 2 × 11 = 28 points are
    // left for it.
    const QImage asset = draw({}, QStringLiteral("ProToolsLogo"));
    // The picture sits inside an inset of 0.22 × 50 = 11.
    EXPECT_GT(litPixels(asset, QRect(11, 11, 28, 28)), 10);
    EXPECT_EQ(litPixels(asset, QRect(2, 2, 46, 8)), 0);
}

TEST(InfoTileTest, NeutralIconIsWhiteAtPoint72)
{
    const QColor neutral = TaviTheme::white(0.72);
    // From the bottom: the tile's fill, the icon's backing in the tone at 0.14 of its alpha, and
    // the icon in the tone itself.
    const QColor expected = overBlack({TaviTheme::softFill(), TaviTheme::withAlpha(neutral, 0.14), neutral});
    const QImage image = render(QSize(200, InfoTilePainter::height()), [](QPainter& p, const QRectF& r) {
        InfoTilePainter::paint(p, r, QStringLiteral("Songs"), QStringLiteral("0"),
            QStringLiteral("bolt.fill"), StatusPillTone::neutral);
    });
    // Searches the icon's corner of the tile for its brightest pixel. The layers beneath are
    // darker, so that is a pixel the symbol covers fully, wherever its shape has one.
    int brightest = 0;
    for (int y = 10; y < 38; ++y)
        for (int x = 10; x < 38; ++x)
            brightest = qMax(brightest, qRed(image.pixel(x, y)));
    EXPECT_NEAR(brightest, expected.red(), 2);
}

TEST(CopyValueButtonTest, CopiesAndShowsTheCopiedLookForItsOwnSpan)
{
    // A known other text, so that the address found later can only come from the click.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    // Held by pointer because the test destroys the button halfway.
    auto button = std::make_unique<CopyValueButton>(
        QStringLiteral("http://192.0.2.10:5055"), QStringLiteral("rurire URL"));
    EXPECT_EQ(button->size(), QSize(26, 26));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copy rurire URL."));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copy rurire URL"));
    EXPECT_EQ(button->symbol(), QStringLiteral("doc.on.doc"));
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));

    QElapsedTimer clock;
    // Started before the click, so that the limit further down covers the whole time the copied
    // look was up.
    clock.start();
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://192.0.2.10:5055"));
    EXPECT_TRUE(button->isCopied());
    EXPECT_EQ(button->symbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copied rurire URL."));
    // The accessible name stays as it was while the tooltip and the symbol change.
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Copy rurire URL"));

    // A second click a second later does not extend the first click's look.
    QTest::qWait(1000);
    // Clicked while the copied look is still up. If this started the span again, the look would
    // last a full span on top of the second already waited.
    QTest::mouseClick(button.get(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isCopied(); }, 3000));
    // Measured from the first click, with some room for slow timers.
    EXPECT_LT(clock.elapsed(), 2100);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Copy rurire URL."));
    EXPECT_EQ(button->symbol(), QStringLiteral("doc.on.doc"));

    // A reset due after the button is gone is harmless.
    QTest::mouseClick(button.get(), Qt::LeftButton);
    // Destroys the button while its reset is still due.
    button.reset();
    // Waits until that moment has passed; a reset that reached the deleted button would show up
    // here.
    QTest::qWait(1400);
}

TEST(StatusRowTest, ColumnsLineUpWithAndWithoutACopyButton)
{
    QWidget host;
    auto* grid = new QGridLayout(&host);
    StatusRow::prepareGrid(*grid, 12, 10);
    // The last argument is the text to copy. The row below leaves it out and so gets no copy
    // button.
    StatusRow withCopy(*grid, 0, QStringLiteral("Doruri URL"), QStringLiteral("http://192.0.2.10:5055"),
        Qt::white, QStringLiteral("http://192.0.2.10:5055"));
    StatusRow without(*grid, 1, QStringLiteral("MIDI Status"),
        QStringLiteral("A value long enough to need more than two lines when the column is narrow, so that "
                       "it is cut at the second line and never shows a third one at all, however long."),
        TaviTheme::green());
    // Narrow enough that the long value cannot fit on two lines.
    host.resize(420, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The label column has one fixed width in both rows, so the values start at the same place
    // whatever the labels say.
    EXPECT_EQ(withCopy.labelWidget()->width(), 132);
    EXPECT_EQ(without.labelWidget()->width(), 132);
    EXPECT_EQ(withCopy.valueWidget()->x(), without.valueWidget()->x());
    // The row without a button keeps an empty place of the button's size. Without it, its value
    // would be wider than the other row's and the columns would not line up.
    EXPECT_EQ(without.trailingWidget()->size(), QSize(26, 26));
    EXPECT_EQ(withCopy.trailingWidget()->x(), without.trailingWidget()->x());
    ASSERT_NE(withCopy.copyButton(), nullptr);
    // The label is passed on in lower case, to stand inside a sentence such as the tooltip.
    EXPECT_EQ(withCopy.copyButton()->label(), QStringLiteral("doruri url"));
    EXPECT_EQ(without.copyButton(), nullptr);
    // One line break at most means two lines at most: the break is written into the text itself.
    EXPECT_LE(without.valueWidget()->text().count(QLatin1Char('\n')), 1);
    // The ellipsis, which shows that the value was cut.
    EXPECT_TRUE(without.valueWidget()->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(without.valueWidget()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(without.valueWidget()->textFormat(), Qt::PlainText);
}

TEST(HelpStepsTest, NumbersEveryStep)
{
    struct Case
    {
        QStringList steps;
        QStringList numbers;
    };
    // No steps give no numbers, and two steps with the same text are still numbered by their
    // place.
    const Case cases[] = {
        {{}, {}},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
            {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {{QStringLiteral("same"), QStringLiteral("same")}, {QStringLiteral("1."), QStringLiteral("2.")}},
    };
    for (const Case& c : cases) {
        HelpSteps steps(QStringLiteral("Generic MIDI App"), c.steps);
        EXPECT_EQ(steps.numbers(), c.numbers);
        const auto labels = steps.findChildren<QLabel*>();
        // A heading, then a number and a text for each step; with no steps the heading stays
        // alone.
        EXPECT_EQ(labels.size(), 1 + 2 * c.steps.size());
        for (const QLabel* label : labels)
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        for (const QLabel* number : steps.findChildren<QLabel*>(QStringLiteral("helpSteps.number")))
            EXPECT_EQ(number->width(), 22);
    }
    // The third argument sets the width of the number column in place of the 22 checked above.
    HelpSteps narrow(QStringLiteral("Setup"), {QStringLiteral("x")}, 20);
    EXPECT_EQ(narrow.findChild<QLabel*>(QStringLiteral("helpSteps.number"))->width(), 20);
}

TEST(EmptyStateViewTest, AMessageOfSeveralSentencesWrapsInFull)
{
    const QString message
        = QStringLiteral("Sync your library from Tavi on the phone. The songs then show here "
                         "with their MIDI triggers. Nothing is lost when the bridge restarts.");
    // A message that is wrapped and not cut needs more lines at 220 than at 900, and so more
    // height.
    const int narrow = EmptyStateViewPainter::heightForWidth(220, QStringLiteral("No songs"), message);
    const int wide = EmptyStateViewPainter::heightForWidth(900, QStringLiteral("No songs"), message);
    EXPECT_GT(narrow, wide);
}

TEST(PlainTextLabels, MarkupLooksLikeText)
{
    QLabel* label
        = rurire::makeLabel(QStringLiteral("<b>x</b>"), TaviTheme::font(TaviTextStyle::body), Qt::white);
    // The label is made without a parent, so the test has to own it.
    std::unique_ptr<QLabel> owner(label);
    // QLabel by default guesses whether a text is markup. The fixed plain format keeps the tags
    // visible, which matters for names that come from elsewhere.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>x</b>"));
    LineLimitedLabel limited(
        QStringLiteral("<a href=\"x\">link</a>"), TaviTheme::font(TaviTextStyle::body), Qt::white, 2);
    EXPECT_EQ(limited.textFormat(), Qt::PlainText);
    EXPECT_FALSE(limited.openExternalLinks());
}

TEST(AdaptiveGridLayoutTest, ColumnsFromTheWidth)
{
    AdaptiveGridLayout grid(430, 18);
    // Two columns need 430 + 18 + 430 = 878, so at 877, one point less, there is one.
    EXPECT_EQ(grid.columnsForWidth(878), 2);
    EXPECT_EQ(grid.columnsForWidth(877), 1);
    // Narrower than a single column, the grid still has one and never none.
    EXPECT_EQ(grid.columnsForWidth(100), 1);
    // A third argument fixes the number of columns: four would need 4 × 170 + 3 × 12 = 716, yet at
    // 300 there are still four.
    AdaptiveGridLayout fixed(170, 12, 4);
    EXPECT_EQ(fixed.columnsForWidth(300), 4);
}

// A grid wide enough for two columns in a scroll area's content takes the height of one row, not the height
// it would need one item per row: nothing blank below the page.
TEST(AdaptiveGridLayoutTest, AScrolledPageIsAsTallAsItsRowsAtItsWidth)
{
    QScrollArea scroll;
    // Lets the scroll area size the content to its own width, so the height of the page follows
    // from that width.
    scroll.setWidgetResizable(true);
    scroll.resize(1000, 300);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* host = new QWidget;
    auto* grid = new AdaptiveGridLayout(430, 18, 0, host);
    for (int i = 0; i < 2; ++i) {
        auto* cell = new QWidget;
        cell->setFixedHeight(400);
        grid->addWidget(cell);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Marks the host's height as depending on its width.
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    column->addWidget(host);
    scroll.setWidget(content);
    scroll.show();
    QCoreApplication::processEvents();
    // The case needs room for two columns; with a narrower view the heights below would rightly be
    // different.
    ASSERT_GE(scroll.viewport()->width(), 878);
    // Two cells side by side are 400 high. One to a row they would take 400 + 18 + 400 = 818 and
    // leave 418 blank.
    EXPECT_EQ(host->height(), 400);
    EXPECT_EQ(content->height(), 400);
    // The minimum has to follow the width as well, since a larger one would hold the page open.
    EXPECT_EQ(grid->minimumSize().height(), 400);
}

// A page whose bar is at its end stays at its end when a panel above what it shows appears, grows or
// shrinks; anywhere else, and for growth inside what it shows, the view stays where it is.
TEST(ScrollEndKeeperTest, APageAtItsEndStaysThereWhenAPanelAboveChanges)
{
    enum class From { top, middle, end };
    struct Case
    {
        const char* name;
        From from;
        int panelBefore; // 0: hidden
        int panelAfter;
        int lastBlockAfter; // the height of the last block, 60 before
        // Whether the view is expected to follow the end; if not, the bar has to keep its value.
        bool atEnd;
    };
    const Case cases[] = {
        {"a panel appears above the end", From::end, 0, 50, 60, true},
        {"a panel above the end grows", From::end, 40, 120, 60, true},
        {"a panel above the end shrinks", From::end, 120, 40, 60, true},
        {"a panel above the end goes", From::end, 40, 0, 60, true},
        {"the shown block grows at the end", From::end, 0, 0, 160, false},
        {"a panel appears above the top", From::top, 0, 50, 60, false},
        {"a panel appears above the middle", From::middle, 0, 50, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.resize(300, 200);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* panel = new QWidget;
        // A hidden panel gets a height of 1 and not 0; what takes it out of the layout is being
        // hidden, which also removes the gap beside it.
        panel->setFixedHeight(qMax(c.panelBefore, 1));
        panel->setVisible(c.panelBefore > 0);
        column->addWidget(panel);
        std::vector<QWidget*> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(new QWidget);
            blocks.back()->setFixedHeight(60);
            column->addWidget(blocks.back());
        }
        scroll.setWidget(content);
        new ScrollEndKeeper(scroll);
        scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
        QScrollBar* bar = scroll.verticalScrollBar();
        // Eight blocks of 60 with seven gaps of 10 are 550 high in a view of about 200. That
        // leaves about 350 to scroll, so top, middle and end are clearly apart.
        ASSERT_GT(bar->maximum(), 200);
        const int start = c.from == From::top ? 0
            : c.from == From::middle          ? bar->maximum() / 2
                                              : bar->maximum();
        bar->setValue(start);
        // Where the last block stands in the view, and so what a reader sees; the value of the bar
        // alone would not tell whether the picture jumped.
        const int lastShownAt = blocks.back()->mapTo(scroll.viewport(), QPoint()).y();

        // The panel and the last block change before any event runs, so the page is laid out for
        // both together.
        panel->setFixedHeight(qMax(c.panelAfter, 1));
        panel->setVisible(c.panelAfter > 0);
        blocks.back()->setFixedHeight(c.lastBlockAfter);
        // The new layout is queued, and the bar's range changes only with it.
        QTest::qWait(20);
        QCoreApplication::processEvents();

        if (c.atEnd) {
            // A panel of 50 that appears adds 60 with its gap to the bar's maximum. The value has
            // to go up by the same 60 for the last block to stand still.
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_EQ(blocks.back()->mapTo(scroll.viewport(), QPoint()).y(), lastShownAt);
        } else {
            // When the last block grows from 60 to 160, the maximum rises by 100 but the value
            // does not, so the view no longer stands at the end.
            EXPECT_EQ(bar->value(), start);
        }
    }
}

// The kit's bar: thin, dark, a lighter handle, and no arrow buttons at its ends, where a click pages instead.
TEST(TaviStyleTest, TheScrollBarIsThinDarkAndHasNoArrows)
{
    QWidget backdrop;
    // A black backdrop, so that a pixel the bar leaves unpainted can be told from its own colours.
    backdrop.setAutoFillBackground(true);
    QPalette black = backdrop.palette();
    black.setColor(QPalette::Window, Qt::black);
    backdrop.setPalette(black);
    auto* bar = new QScrollBar(Qt::Vertical, &backdrop);
    bar->setRange(0, 1000);
    bar->setPageStep(100);
    EXPECT_EQ(bar->sizeHint().width(), TaviStyle::scrollBarExtent);
    bar->setGeometry(0, 0, TaviStyle::scrollBarExtent, 200);
    backdrop.resize(TaviStyle::scrollBarExtent, 200);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    // Filled in by hand, because the bar's own way to do so is protected. The values have to
    // repeat the range and page step set on the bar above.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 1000;
    option.pageStep = 100;
    option.sliderPosition = 0;
    // Asks the style which part of the bar lies at a height, in a column near its middle.
    const auto hit = [&](int y) {
        return bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, y), bar);
    };
    // The very first row already belongs to the handle and the very last to the paging area, so
    // neither end holds an arrow.
    EXPECT_EQ(hit(0), QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(hit(199), QStyle::SC_ScrollBarAddPage);
    const QRect handle
        = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_EQ(handle.top(), 0);
    // In proportion the handle would be 200 × 100 / (1000 + 100), about 18 long, so the style's
    // minimum length takes over.
    EXPECT_EQ(handle.height(), TaviStyle::scrollHandleMinLength);

    const QImage image = backdrop.grab().toImage();
    const QRgb inHandle = image.pixel(5, handle.center().y());
    // Far below the handle, which sits at the top.
    const QRgb inTrack = image.pixel(5, 150);
    EXPECT_GT(qGray(inHandle), qGray(inTrack) + 20);
    EXPECT_LT(qGray(inHandle), 128) << "a dark bar";
    EXPECT_LT(qGray(inTrack), 40);
    // The outermost column still shows the backdrop.
    EXPECT_EQ(image.pixel(0, 150), qRgb(0, 0, 0)) << "the bar is thinner than its place";
}

// A view refreshes on every change while visible; while its page is hidden it skips them all and refreshes
// once when it is shown again, and a showing with nothing missed refreshes nothing.
TEST(VisibleRefresh, AHiddenViewCatchesUpOnceWhenShown)
{
    QWidget page;
    auto* view = new QWidget(&page);
    int refreshes = 0;
    // Tells the follower what to refresh; it decides for itself whether a reported change runs the
    // callback now or is kept for later.
    auto* follower = new VisibleRefresh(*view, [&] { ++refreshes; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // The steps build on one another, so their order counts, and `refreshes` is the total so far.
    // Three changes while hidden leave it at 1, and showing the page brings it to 2 and not to 4.
    const struct
    {
        const char* step;
        std::function<void()> act;
        int refreshes;
    } steps[] = {
        {"a change while shown", [&] { follower->changed(); }, 1},
        {"hidden", [&] { page.hide(); }, 1},
        {"three changes while hidden",
            [&] {
                for (int i = 0; i < 3; ++i)
                    follower->changed();
            },
            1},
        {"shown again", [&] { page.show(); }, 2},
        {"hidden and shown with no change",
            [&] {
                page.hide();
                page.show();
            },
            2},
        {"the view itself hidden, a change, shown",
            [&] {
                view->hide();
                follower->changed();
                view->show();
            },
            3},
        {"a change while shown again", [&] { follower->changed(); }, 4},
    };
    for (const auto& s : steps) {
        s.act();
        // Read right after the step without running queued events, so a catch-up has to happen
        // within the showing itself.
        EXPECT_EQ(refreshes, s.refreshes) << s.step;
    }
}

// A view on a scrolling page counts as on screen only while part of it lies in the part in view: scrolled
// away it skips changes, and scrolling it back, even by a few points, refreshes it once.
TEST(VisibleRefresh, AViewScrolledOutOfItsPageCatchesUpWhenScrolledBack)
{
    QScrollArea page;
    page.resize(300, 200);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* view = new QWidget;
    view->setFixedHeight(100);
    column->addWidget(view);
    // Makes the page more than 1100 high in a view of 200, so the bar can reach the 600 and 700
    // used below, far past the view.
    column->addSpacing(1000);
    page.setWidget(content);
    page.setWidgetResizable(true);
    int refreshes = 0;
    auto* follower = new VisibleRefresh(*view, [&] { ++refreshes; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.verticalScrollBar();

    // Running totals again. Scrolling back puts the top of the view 5 above the last row of the
    // widget, so just 6 of its rows are in sight, and that has to be enough for the one refresh
    // still owed.
    const struct
    {
        const char* step;
        std::function<void()> act;
        int refreshes;
    } steps[] = {
        {"a change in view", [&] { follower->changed(); }, 1},
        {"scrolled out of view", [&] { bar->setValue(600); }, 1},
        {"two changes out of view",
            [&] {
                follower->changed();
                follower->changed();
            },
            1},
        {"scrolled further away", [&] { bar->setValue(700); }, 1},
        {"scrolled back until its lower edge shows", [&] { bar->setValue(view->geometry().bottom() - 5); },
            2},
        {"a change in view again", [&] { follower->changed(); }, 3},
    };
    for (const auto& s : steps) {
        s.act();
        // Scrolling has to tell the follower at once, too: no events are run between a step and
        // its check.
        EXPECT_EQ(refreshes, s.refreshes) << s.step;
    }
}
