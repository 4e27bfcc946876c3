// Stands in for Pro Tools' scripting service on 127.0.0.1:31416, so the bridge's Pro Tools output can be
// tried without Pro Tools: a session with a few memory locations and a transport that play and stop move.
// Prints each command it answers. Stop it with Ctrl-C.

#include "ProTools/PtslNames.h"
#include "support/FakeScriptingServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Written by the signal handler and read by the poll timer in main, the only link between the two.
std::atomic<bool> quitRequested{false};

// Only sets the flag, because Qt's quit and stdio calls are not allowed inside a signal handler.
void requestQuit(int)
{
    quitRequested = true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pro-tools-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Pro Tools scripting service simulator on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (31416)."),
        QStringLiteral("port"), QStringLiteral("31416"));
    const QCommandLineOption sessionOption(QStringLiteral("session"),
        QStringLiteral("Session name (\"Simulated Show\"); empty for no open session."),
        QStringLiteral("name"), QStringLiteral("Simulated Show"));
    const QCommandLineOption locationsOption(QStringLiteral("locations"),
        QStringLiteral("Number of memory locations (8)."), QStringLiteral("count"), QStringLiteral("8"));
    parser.addOptions({portOption, sessionOption, locationsOption});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(application);

    bool portOk = false, countOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    const int count = parser.value(locationsOption).toInt(&countOk);
    // toInt gives 0 and a false flag for text such as "abc". Port 65535 passes and 65536 does not;
    // a count of 0 is accepted and gives an empty list of locations.
    if (!portOk || port <= 0 || port > 65535 || !countOk || count < 0) {
        std::fprintf(stderr, "Give a port from 1 to 65535 and a count of 0 or more.\n");
        return 2;
    }

    FakeScriptingServer service;
    const QString session = parser.value(sessionOption);
    service.setSessionName(session);
    // Without a session it answers as Pro Tools does: every command but registration is refused.
    service.setSessionOpen(!session.isEmpty(), FakeScriptingServer::WithoutSession::everyCommandRefused);
    // arg replaces both %1 marks, so the default name gives "/Sessions/Simulated Show/Simulated
    // Show.ptx".
    service.setSessionPath(QStringLiteral("/Sessions/%1/%1.ptx").arg(session));
    std::vector<FakeMemoryLocation> locations;
    // Numbers start at 1: a count of 2 gives 1 "Song 1" and 2 "Song 2".
    for (int number = 1; number <= count; ++number)
        locations.push_back({number, QStringLiteral("Song %1").arg(number)});
    service.setMemoryLocations(std::move(locations));
    service.setTransportState(PTSLTransportState::stopped);
    service.setToggle(FakeScriptingServer::Toggle::flip, std::chrono::milliseconds(300));
    // Started after the setters above, so the first client already meets the configured session. A
    // failure here exits with 1, bad options with 2.
    if (!service.start(port)) {
        std::fprintf(stderr, "Could not listen on 127.0.0.1:%d.\n", port);
        return 1;
    }
    std::printf("Pro Tools scripting simulator on 127.0.0.1:%d, session \"%s\", %d memory locations.\n", port,
        qPrintable(session), count);
    // Output to a pipe or a file is buffered in full, and without the flush this line would not
    // show while the program runs.
    std::fflush(stdout);

    std::signal(SIGINT, requestQuit);
    std::signal(SIGTERM, requestQuit);
    // Index of the first request not yet printed. With 3 printed and 5 received, the next poll
    // prints indexes 3 and 4 and leaves 5 here.
    std::size_t printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A local copy of the list; a request that arrives during the loop is printed at the next
        // poll.
        const std::vector<FakeRequest> requests = service.received();
        for (; printed < requests.size(); ++printed) {
            const FakeRequest& request = requests[printed];
            std::printf(
                "%s %s\n", qPrintable(PTSLCommandID::name(request.command)), qPrintable(request.body));
        }
        std::fflush(stdout);
        // Checked after the printing, so the requests received up to this poll still appear before
        // the program ends.
        if (quitRequested)
            QCoreApplication::quit();
    });
    // A signal takes effect at the next tick, up to about 100 ms later. The timer's lambda uses
    // main's locals by reference, which live until exec returns.
    poll.start(100);
    return QCoreApplication::exec();
}
