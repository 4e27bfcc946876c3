#include "support/OwnNetwork.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace rurire::ownNetwork {

namespace {

// Set for the test run again inside.
constexpr char insideVariable[] = "RURIRE_TEST_IN_OWN_NETWORK";
// The test inside prints it once the network is ready, so that a failure to make the network is told apart
// from a failing test.
constexpr char readyLine[] = "own network ready";
constexpr int lastLinkLocalHost = 9;

// Runs `program` with `arguments`; empty when it succeeds, otherwise what it said.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll()) + process.errorString();
    return {};
}

} // namespace

bool inside()
{
    return qEnvironmentVariableIsSet(insideVariable);
}

QString setUp()
{
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ip.isEmpty())
        return QStringLiteral("the ip command is missing");
    QString failure = run(
        ip, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    for (int host = 1; failure.isEmpty() && host <= lastLinkLocalHost; ++host)
        failure = run(ip,
            {QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("add"),
                QStringLiteral("fe80::%1/64").arg(host), QStringLiteral("dev"), QStringLiteral("lo"),
                QStringLiteral("nodad")});
    if (failure.isEmpty()) {
        std::printf("%s\n", readyLine);
        std::fflush(stdout);
    }
    return failure;
}

Outcome runCurrentTestInside()
{
    Outcome outcome;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        outcome.output = QStringLiteral("the unshare command is missing");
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
            QStringLiteral("--"), QCoreApplication::applicationFilePath(),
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
