#include "support/OwnNetwork.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace rurire::ownNetwork {

namespace {

// Set for the test run again inside.
constexpr char insideVariable[] = "RURIRE_TEST_IN_OWN_NETWORK";
// Printed inside once the network is ready, so that a failure to make the network is told apart from a
// failing test.
constexpr char readyLine[] = "own network ready";
// Run by a shell inside the new namespaces, before the test's own process starts: a test process that
// started `ip` itself would fork with its threads running, after which the thread sanitizer can no longer
// follow its locks.
QString setUpScript()
{
    return QStringLiteral("ip link set lo up || exit 1\n"
                          "for host in 1 2 3 4 5 6 7 8 9; do\n"
                          "  ip -6 addr add fe80::$host/64 dev lo nodad || exit 1\n"
                          "done\n"
                          "echo '%1'\n"
                          "exec \"$@\"\n")
        .arg(QLatin1String(readyLine));
}

} // namespace

bool inside()
{
    return qEnvironmentVariableIsSet(insideVariable);
}

Outcome runCurrentTestInside()
{
    Outcome outcome;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        outcome.output = QStringLiteral("the unshare or the ip command is missing");
        return outcome;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(unshare,
        {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--net"),
            QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), setUpScript(),
            QStringLiteral("sh"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    const bool finished = process.waitForFinished(120000);
    outcome.output = QString::fromLocal8Bit(process.readAll());
    outcome.ran = outcome.output.contains(QLatin1String(readyLine));
    outcome.passed = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!finished)
        outcome.output += QStringLiteral("\n(still running after 120 s)");
    return outcome;
}

} // namespace rurire::ownNetwork
