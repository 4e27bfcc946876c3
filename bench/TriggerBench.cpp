// How long a trigger from the phone takes to become a note-on: from handing a MIDI-note trigger, or a song
// trigger whose Pro Tools output is off, to the coordinator until the note-on reaches the MIDI backend. The
// coordinator is the real one with the stub Pro Tools client, built on the test fakes (recording MIDI
// backend, hand-driven note-off timers, files in a temporary folder).

#include "support/CoordinatorFixture.h"

#include "MIDI/MidiRurireManager.h"
#include "Model/SongLibraryCacheStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int runs = 20'000;
constexpr int warmUpRuns = 2'000;
constexpr double targetP99Microseconds = 200.0;

// Notes when the first note-on after arm() arrives, then hands every message on to the recording backend.
class TimingMidiBackend final : public MidiBackend
{
public:
    explicit TimingMidiBackend(std::shared_ptr<MidiBackend> inner)
        : m_inner(std::move(inner))
    {
    }

    void arm() { m_noteOnAt.reset(); }
    const std::optional<Clock::time_point>& noteOnAt() const { return m_noteOnAt; }

    Handle createClient(const QString& name) override { return m_inner->createClient(name); }
    Handle createSource(Handle client, const QString& name) override
    {
        return m_inner->createSource(client, name);
    }
    void send(Handle source, const MidiMessage& message) override
    {
        if (!m_noteOnAt && (message[0] & 0xF0) == 0x90)
            m_noteOnAt = Clock::now();
        m_inner->send(source, message);
    }
    void disposeSource(Handle source) override { m_inner->disposeSource(source); }
    void disposeClient(Handle client) override { m_inner->disposeClient(client); }

private:
    std::shared_ptr<MidiBackend> m_inner;
    std::optional<Clock::time_point> m_noteOnAt;
};

struct Timing
{
    double p50;
    double p99;
};

// Runs `trigger` warmUpRuns + runs times; the note-off of each run goes out before the next one starts.
Timing measure(CoordinatorHarness& harness, TimingMidiBackend& backend, const std::function<void()>& trigger,
    bool& failed)
{
    std::vector<double> microseconds;
    microseconds.reserve(runs);
    for (int i = 0; i < warmUpRuns + runs; ++i) {
        backend.arm();
        const Clock::time_point handedOver = Clock::now();
        trigger();
        if (!backend.noteOnAt()) {
            failed = true;
            return {};
        }
        if (i >= warmUpRuns)
            microseconds.push_back(
                std::chrono::duration<double, std::micro>(*backend.noteOnAt() - handedOver).count());
        harness.midiScheduler->advance(1'000);
    }
    std::sort(microseconds.begin(), microseconds.end());
    return {microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100]};
}

void print(const char* what, const Timing& timing)
{
    std::printf("%s to note-on: p50 %.1f us, p99 %.1f us (target p99 <= %.0f us)\n", what, timing.p50,
        timing.p99, targetP99Microseconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qputenv("TAVI_RURIRE_PROTOOLS_CLIENT", "stub");

    CoordinatorHarness harness;
    harness.passClient = false; // the factory's client, which the environment makes the stub
    const auto backend = std::make_shared<TimingMidiBackend>(harness.midiBackend);
    harness.makeMidiManager
        = [&] { return std::make_unique<MidiRurireManager>(backend, harness.midiScheduler); };
    harness.storeSwitches(false, true);

    CachedSongLibrary library;
    library.songs.push_back({QStringLiteral("song-1"), QStringLiteral("Opener"), std::nullopt, 3,
        MidiTrigger{true, 60, std::nullopt, 1, 100, 100}, std::nullopt, std::nullopt});
    library.syncedAt = QDateTime::currentDateTimeUtc();
    SongLibraryCacheStore(
        harness.dataPath(harness.songLibraryFileName), harness.dataPath("latest-setlist.json"))
        .saveLibrary(library);
    harness.build();
    harness.state().startMidiRurire();

    RurireMIDINoteTriggerRequest note;
    note.label = QStringLiteral("Hit");
    note.note = 38;
    note.channel = 10;
    note.velocity = 100;
    note.durationMs = 100;
    RurireSongTriggerRequest song;
    song.songId = QStringLiteral("song-1");

    bool failed = false;
    const Timing noteTiming = measure(
        harness, *backend,
        [&] { failed = !harness.state().commands().handleMIDINoteTriggerFromAPI(note).ok || failed; },
        failed);
    const Timing songTiming = measure(
        harness, *backend,
        [&] {
            harness.state().commands().handleSongTriggerFromAPIAsync(
                song, [&](const RurireCommandResult& result) { failed = !result.ok || failed; });
        },
        failed);
    if (failed) {
        std::fprintf(stderr, "A trigger did not send its note: %s\n",
            qPrintable(rurire::lastErrorText(harness.state().lastError())));
        return 1;
    }
    print("midi-note trigger", noteTiming);
    print("song trigger (MIDI only)", songTiming);
    return 0;
}
