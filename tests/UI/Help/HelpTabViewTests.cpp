/*
 * Both step lists on the help page count up from "1." without a gap, each to its own length.
 */
#include "UI/Help/HelpTabView.h"
#include "UI/Kit/HelpSteps.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpTab, StepListsAreNumberedFromOne)
{
    HelpTabView help;
    EXPECT_EQ(help.genericSteps()->numbers(), (QStringList{"1.", "2.", "3.", "4.", "5."}));
    EXPECT_EQ(help.abletonSteps()->numbers(), (QStringList{"1.", "2.", "3.", "4.", "5.", "6."}));
}

} // namespace
