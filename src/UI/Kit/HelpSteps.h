#pragma once

// A titled, numbered list of steps ("1.", "2.", ...), the numbers right-aligned in a column whose width
// the caller gives. Main thread only.

#include <QString>
#include <QStringList>
#include <QWidget>

class HelpSteps : public QWidget
{
    Q_OBJECT

public:
    static constexpr int defaultNumberWidth = 22;

    HelpSteps(const QString& title, const QStringList& steps, int numberColumnWidth = defaultNumberWidth,
        QWidget* parent = nullptr);

    // The numbers as shown, first to last.
    QStringList numbers() const;
};
