#pragma once

// Puts the theme on the application: the resources, the bundled fonts, the kit's style over Fusion, the dark
// palette and the watch on where the keyboard focus came from. Main thread only.

#include <QList>

class QApplication;

namespace TaviTheme {

// Adds the bundled DejaVu faces (Sans, Sans Bold, Sans Mono: all the theme asks for) to the application's
// fonts, once; the platform need not have them (macOS has none). Returns their font ids.
const QList<int>& loadBundledFonts();

// Loads the resources and the bundled fonts, sets the dark look on the application and starts following
// where the keyboard focus came from; call once, before building a window.
void install(QApplication& application);

} // namespace TaviTheme
