#pragma once

// The application's style: Fusion, with the kit's own scroll bars (thin, rounded, dark, no arrow
// buttons), so every page, list and log scrolls with the same bar. Main thread only.

#include <QProxyStyle>

class TaviStyle final : public QProxyStyle
{
public:
    // The bar's breadth and the shortest its handle gets.
    static constexpr int scrollBarExtent = 10;
    static constexpr int scrollHandleMinLength = 32;

    TaviStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};
