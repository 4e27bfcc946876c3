#include "UI/Kit/TaviTheme.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>

static void initTaviResources()
{
    Q_INIT_RESOURCE(TaviResources);
}

namespace TaviTheme {

namespace {

QColor rgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

const QString& sansFamily()
{
    static const QString family = QStringLiteral("DejaVu Sans");
    return family;
}

const QString& monoFamily()
{
    static const QString family = QStringLiteral("DejaVu Sans Mono");
    return family;
}

} // namespace

const QColor& red()
{
    static const QColor c = rgb(0.91, 0.05, 0.04);
    return c;
}
const QColor& deepRed()
{
    static const QColor c = rgb(0.46, 0.01, 0.01);
    return c;
}
const QColor& card()
{
    static const QColor c = black(0.68);
    return c;
}
const QColor& cardStrong()
{
    static const QColor c = black(0.78);
    return c;
}
const QColor& stroke()
{
    static const QColor c = white(0.12);
    return c;
}
const QColor& muted()
{
    static const QColor c = white(0.62);
    return c;
}
const QColor& dim()
{
    static const QColor c = white(0.42);
    return c;
}
const QColor& softFill()
{
    static const QColor c = white(0.075);
    return c;
}
const QColor& dashboardGrayTop()
{
    static const QColor c = white(0.13);
    return c;
}
const QColor& dashboardGrayBottom()
{
    static const QColor c = white(0.055);
    return c;
}
const QColor& dashboardStroke()
{
    static const QColor c = white(0.16);
    return c;
}
const QColor& green()
{
    static const QColor c(0x30, 0xD1, 0x58);
    return c;
}
const QColor& orange()
{
    static const QColor c(0xFF, 0x9F, 0x0A);
    return c;
}

QColor toneColor(StatusPillTone tone, qreal neutralAlpha)
{
    switch (tone) {
    case StatusPillTone::success:
        return green();
    case StatusPillTone::warning:
        return orange();
    case StatusPillTone::danger:
        return red();
    case StatusPillTone::neutral:
        break;
    }
    return white(neutralAlpha);
}

QColor withAlpha(const QColor& color, qreal alpha)
{
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * alpha));
    return result;
}

QColor white(qreal alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}
QColor black(qreal alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

int pixelSize(TaviTextStyle style)
{
    switch (style) {
    case TaviTextStyle::caption:
    case TaviTextStyle::caption2:
        return 10;
    case TaviTextStyle::subheadline:
        return 11;
    case TaviTextStyle::body:
    case TaviTextStyle::headline:
        return 13;
    case TaviTextStyle::title3:
        return 15;
    case TaviTextStyle::title2:
        return 17;
    }
    return 13;
}

QFont font(TaviTextStyle style, QFont::Weight weight, TaviFontDesign design)
{
    QFont f(design == TaviFontDesign::monospaced ? monoFamily() : sansFamily());
    f.setPixelSize(pixelSize(style));
    if (style == TaviTextStyle::headline && weight == QFont::Normal)
        weight = QFont::Bold;
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont monoDigitFont(TaviTextStyle style, QFont::Weight weight)
{
    // DejaVu Sans draws every digit with one advance, so it serves for changing numbers as it is.
    return font(style, weight);
}

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont f(sansFamily());
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

const QList<int>& loadBundledFonts()
{
    // Handed over straight from the program's read-only data (the resource file stores them uncompressed):
    // loading them by file name would first copy each file into memory, several times slower and 3 MB more.
    static const QList<int> ids = [] {
        QList<int> loaded;
        for (const QString& file :
            {QStringLiteral(":/fonts/DejaVuSans.ttf"), QStringLiteral(":/fonts/DejaVuSans-Bold.ttf"),
                QStringLiteral(":/fonts/DejaVuSansMono.ttf")}) {
            const QResource resource(file);
            loaded.append(QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()))));
        }
        return loaded;
    }();
    return ids;
}

void install(QApplication& application)
{
    initTaviResources();
    loadBundledFonts();
    application.setStyle(new TaviStyle);
    QPalette p;
    const QColor window(0x14, 0x10, 0x10);
    const QColor base(0x1c, 0x17, 0x17);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x24, 0x24));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, dim());
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x2a, 0x24, 0x24));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, red());
    p.setColor(QPalette::Highlight, red());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, red());
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim());
    p.setColor(QPalette::Disabled, QPalette::Text, dim());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim());
    application.setPalette(p);
    application.setFont(font(TaviTextStyle::body));
    rurire::watchKeyboardFocus(application);
}

} // namespace TaviTheme
