/*
 * Sets up the whole look in one pass over the application, in an order that matters: resources
 * first, since the fonts are read from them, then the style, the palette and the default font. The
 * font ids live in a static list, so a repeated call to loadBundledFonts adds nothing.
 */
#include "UI/Kit/TaviThemeInstaller.h"

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/TaviStyle.h"
#include "UI/Kit/TaviTheme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function and cannot be used
// inside one.
static void initTaviResources()
{
    Q_INIT_RESOURCE(TaviResources);
}

namespace TaviTheme {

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
            // fromRawData does not copy, so the bytes have to outlive the font; data compiled into
            // the program does. A face that fails to load leaves -1 in the list, at its own place.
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
    // The application takes ownership of the style. It is set before the palette because a change
    // of style can bring default colours back.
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
    // setColor without a group writes all groups, so the disabled colours have to come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim());
    p.setColor(QPalette::Disabled, QPalette::Text, dim());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim());
    application.setPalette(p);
    application.setFont(font(TaviTextStyle::body));
    rurire::watchKeyboardFocus(application);
}

} // namespace TaviTheme
