// The built program from process start to its first accepted connection on the remote-control port, and
// its resident memory idle with its window, after a paired phone's 2,000-song library sync, and after 50,000
// log lines on top. Runs the program on Qt's offscreen platform with temporary folders and the stub Pro
// Tools client.

#include "BenchSupport.h"
#include "support/SocketClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool health(quint16 port)
{
    static const QByteArray request = requestBytes(QStringLiteral("GET"), QStringLiteral("/api/health"));
    return exchange(port, request).status == 200;
}

// A phone's library of `count` songs, most with a MIDI trigger and every fifth with a segue, kept compact so
// that it fits the server's request size limit as a phone's would.
QByteArray libraryBody(int count)
{
    QByteArray songs;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            songs += ',';
        songs += "{\"songId\":\"s" + QByteArray::number(i) + "\",\"title\":\"Song " + QByteArray::number(i)
            + "\",\"memoryLocation\":" + QByteArray::number(i + 1);
        if (i % 10 != 0)
            songs
                += ",\"midi\":{\"enabled\":true,\"note\":" + QByteArray::number(i % 128) + ",\"channel\":1}";
        if (i % 5 == 0)
            songs += ",\"segue\":{\"enabled\":true,\"midi\":{\"note\":64,\"channel\":2}}";
        songs += '}';
    }
    return "{\"libraryId\":\"bench\",\"bandName\":\"The Bench Band\",\"songs\":[" + songs + "]}";
}

// The program on the test JACK server when one is named, else on the system's MIDI.
class Bridge : public rurire::BridgeProcess
{
public:
    Bridge()
        : BridgeProcess(QStringLiteral(RURIRE_APP_PATH),
            qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER")
                ? QList<QPair<QString, QString>>{{QStringLiteral("TAVI_RURIRE_MIDI_API"),
                    QStringLiteral("jack")}}
                : QList<QPair<QString, QString>>{})
    {
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);

    std::vector<double> starts;
    for (int run = 0; run < 10; ++run) {
        Bridge bridge;
        const double ms = bridge.startAndWaitUntilListening();
        if (ms < 0) {
            std::fprintf(stderr, "The bridge never listened.\n");
            return 1;
        }
        starts.push_back(ms);
    }
    std::sort(starts.begin(), starts.end());
    std::printf("%-28s median %.1f ms, worst %.1f ms over %zu starts (target at most 300 ms)\n",
        "start to listening", starts[starts.size() / 2], starts.back(), starts.size());

    const QByteArray token = "bench-token-0123456789abcdefghijklmnopqrstuv";
    Bridge bridge;
    if (!bridge.plantPairedDevice(token) || bridge.startAndWaitUntilListening() < 0)
        return 1;
    QThread::sleep(2);
    std::printf(
        "%-28s %.1f MB (target at most 60 MB)\n", "resident memory, idle", bridge.residentMegabytes());

    const QByteArray library = libraryBody(2000);
    const int synced = exchange(bridge.port(),
        requestBytes(QStringLiteral("POST"), QStringLiteral("/api/song-library-sync"), library,
            {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}}))
                           .status;
    if (synced != 200) {
        std::fprintf(stderr, "The library sync was answered %d.\n", synced);
        return 1;
    }
    QThread::sleep(1);
    std::printf("%-28s %.1f MB after a %.0f KB request\n", "resident memory, 2,000 songs",
        bridge.residentMegabytes(), library.size() / 1024.0);

    // Every request adds a log line; 50,000 of them fill the log to its cap.
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    for (int i = 0; i < 50000; ++i)
        answered += health(bridge.port()) ? 1 : 0;
    QThread::sleep(1);
    std::printf("%-28s %.1f MB after the sync and %d requests in %.1f s (target at most 150 MB)\n",
        "resident memory, + 50,000 log", bridge.residentMegabytes(), answered, clock.elapsed() / 1000.0);
    return answered == 50000 ? 0 : 1;
}
