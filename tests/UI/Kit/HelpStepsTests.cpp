/*
 * Builds the help steps from no texts, three texts and two equal ones, and checks their numbers,
 * their labels and the width of the number column, which a third constructor argument can change.
 */
#include "UI/Kit/HelpSteps.h"

#include <gtest/gtest.h>

#include <QLabel>

TEST(HelpStepsTest, NumbersEveryStep)
{
    struct Case
    {
        QStringList steps;
        QStringList numbers;
    };
    const Case cases[] = {
        {{}, {}},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
            {QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3.")}},
        {{QStringLiteral("same"), QStringLiteral("same")}, {QStringLiteral("1."), QStringLiteral("2.")}},
    };
    for (const Case& c : cases) {
        HelpSteps steps(QStringLiteral("Generic MIDI App"), c.steps);
        EXPECT_EQ(steps.numbers(), c.numbers);
        const auto labels = steps.findChildren<QLabel*>();
        // One label for the heading and two for a step, its number and its text: three steps make
        // 1 + 2 × 3 = 7.
        EXPECT_EQ(labels.size(), 1 + 2 * c.steps.size());
        for (const QLabel* label : labels)
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        for (const QLabel* number : steps.findChildren<QLabel*>(QStringLiteral("helpSteps.number")))
            EXPECT_EQ(number->width(), 22);
    }
    HelpSteps narrow(QStringLiteral("Setup"), {QStringLiteral("x")}, 20);
    EXPECT_EQ(narrow.findChild<QLabel*>(QStringLiteral("helpSteps.number"))->width(), 20);
}
