/*
 * Checks that the painter asks for more height when one long message gets 220 of width instead of
 * 900, which a fixed height or a single line would fail.
 */
#include "UI/Kit/EmptyStateView.h"

#include <gtest/gtest.h>

TEST(EmptyStateViewTest, AMessageOfSeveralSentencesWrapsInFull)
{
    const QString message
        = QStringLiteral("Sync your library from Tavi on the phone. The songs then show here "
                         "with their MIDI triggers. Nothing is lost when the bridge restarts.");
    const int narrow = EmptyStateViewPainter::heightForWidth(220, QStringLiteral("No songs"), message);
    const int wide = EmptyStateViewPainter::heightForWidth(900, QStringLiteral("No songs"), message);
    EXPECT_GT(narrow, wide);
}
