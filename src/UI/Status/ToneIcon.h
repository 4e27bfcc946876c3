#pragma once

// A square tile that draws a symbol in a tone colour on a tinted ground: the dashboard's icons, the
// chips' small icon tiles and the last-trigger panel's icons. Main thread only.

#include "UI/Kit/TaviTheme.h"

#include <QWidget>

class ToneIcon : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol)
    Q_PROPERTY(StatusPillTone tone READ tone)

public:
    struct Style
    {
        qreal size;
        qreal radius;
        qreal symbolPixels;
        qreal fillAlpha;
        qreal outlineAlpha; // 0: no outline
    };

    // The dashboard's square tone icon: symbol at 0.46 of the side, ground at 0.14, outline at 0.26.
    static Style dashboard(qreal size);
    // The 24-point tile of the hero chips, the activity items and the waiting block.
    static Style chip();

    ToneIcon(const Style& style, const QString& symbol, StatusPillTone tone, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    StatusPillTone tone() const { return m_tone; }
    void setSymbol(const QString& symbol);
    void setTone(StatusPillTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    QString m_symbol;
    StatusPillTone m_tone;
};
