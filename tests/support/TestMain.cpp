// The tests without a window run in one QCoreApplication, with Qt's test mode on: the standard locations
// are then folders under ~/.qttest, never the user's own, on Linux and macOS alike.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
