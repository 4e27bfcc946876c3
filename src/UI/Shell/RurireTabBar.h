#pragma once

// The row of tab buttons: Status, Songs, Commands, Settings, Help. Selecting a tab emits tabSelected;
// pressing the selected tab emits nothing. Main thread only.

#include "UI/Kit/RoundedPanel.h"
#include "UI/Shell/RurireMainTab.h"

#include <QAbstractButton>
#include <QList>

class RurireTabButton : public QAbstractButton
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RurireMainTab m_tab;
    bool m_selected = false;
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

Q_SIGNALS:
    void tabSelected(RurireMainTab tab);

private:
    QList<RurireTabButton*> m_buttons;
    RurireMainTab m_selection;
};
