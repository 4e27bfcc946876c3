#pragma once

// The Help tab: how the bridge works, and how to set up a DAW to take its MIDI. Fixed texts; reads
// nothing. Main thread only.

#include <QWidget>

class HelpSteps;

// A titled paragraph of help text.
class HelpParagraph : public QWidget
{
    Q_OBJECT

public:
    HelpParagraph(const QString& title, const QString& text, QWidget* parent = nullptr);
};

class HelpTabView : public QWidget
{
    Q_OBJECT

public:
    explicit HelpTabView(QWidget* parent = nullptr);

    HelpSteps* genericSteps() const { return m_generic; }
    HelpSteps* abletonSteps() const { return m_ableton; }

private:
    HelpSteps* m_generic;
    HelpSteps* m_ableton;
};
