#pragma once

// The row of tab buttons: Status, Songs, Commands, Settings, Help. Selecting a tab emits tabSelected;
// pressing the selected tab emits nothing. Main thread only.

#include "UI/Kit/KitButton.h"
#include "UI/Kit/RoundedPanel.h"
#include "UI/Shell/RurireMainTab.h"

#include <QList>

class QVariantAnimation;

class RurireTabButton : public KitButton
{
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol)
    Q_PROPERTY(bool selected READ isSelected)

public:
    RurireTabButton(RurireMainTab tab, QWidget* parent = nullptr);

    RurireMainTab tab() const { return m_tab; }
    QString symbol() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Where the selection look stands while it eases in or out: 0 unselected, 1 selected.
    qreal highlight() const { return m_highlight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RurireMainTab m_tab;
    bool m_selected = false;
    qreal m_highlight = 0; // 0 unselected look, 1 selected look; eases between them on a change
    QVariantAnimation* m_fade;
};

class RurireTabBar : public RoundedPanel
{
    Q_OBJECT

public:
    static constexpr int maximumWidth = 760;

    explicit RurireTabBar(RurireMainTab selection, QWidget* parent = nullptr);

    RurireMainTab selection() const { return m_selection; }
    void setSelection(RurireMainTab tab);
    RurireTabButton* button(RurireMainTab tab) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tabSelected(RurireMainTab tab);

private:
    QList<RurireTabButton*> m_buttons;
    RurireMainTab m_selection;
};
