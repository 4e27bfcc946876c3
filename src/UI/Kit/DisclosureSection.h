#pragma once

// A section that opens and closes under a header with a disclosure arrow and a plain-text label. Its
// content is either kept and hidden while closed, or built on opening and dropped on closing, for
// content that must cost nothing while closed. Main thread only.

#include "UI/Kit/KitButton.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The header: arrow and label, the whole row clickable, reached by Tab.
class DisclosureHeader : public KitButton
{
    Q_OBJECT

public:
    DisclosureHeader(const QFont& font, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    QColor m_color;
};

class DisclosureSection : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString collapsedLabel = {};
        QString expandedLabel = {}; // empty: the collapsed label
        QFont font = {};
        QColor color = {};
        int contentTopPadding = 8;
        // Builds the content on every opening; it is destroyed on closing.
        std::function<QWidget*()> buildContent = {};
    };

    // With `options.buildContent`, the content is built lazily; otherwise `keptContent` is shown and hidden.
    DisclosureSection(Options options, QWidget* keptContent = nullptr, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    DisclosureHeader* header() const { return m_header; }
    // The current content; null while a lazily built section is closed.
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    Options m_options;
    DisclosureHeader* m_header;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    bool m_expanded = false;
};
