#pragma once

// The framed card that holds every panel: an optional icon tile, a title and a wrapping subtitle above
// the content, on a dark rounded fill with a soft shadow. Main thread only.

#include "UI/Kit/RoundedPanel.h"

#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

struct TaviCardOptions
{
    QString title = {};
    QString systemImage = {}; // empty: none
    QString assetImage = {}; // empty: none
    std::optional<QString> subtitle = {};
    std::optional<int> minHeight = {}; // padding included
    bool isWarning = false;
};

class TaviCard : public RoundedPanel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)

public:
    static constexpr int padding = 18;

    explicit TaviCard(const TaviCardOptions& options, QWidget* parent = nullptr);

    // Content goes here, top-leading, 14 below the header.
    QVBoxLayout* contentLayout() const { return m_content; }
    void addContent(QWidget* widget);

    QString title() const;
    bool isWarning() const { return m_isWarning; }
    void setWarning(bool isWarning);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    QVBoxLayout* m_content;
    bool m_isWarning = false;
};
