#pragma once

// A coordinator built from fakes: files in a temporary folder, in-memory settings, the recording MIDI
// backend with a hand-driven scheduler, a scriptable Pro Tools client and an executor that holds every
// job until the test releases it.

#include "Coordinator/RurireState.h"
#include "Model/StoreFiles.h"
#include "RemoteAPI/RurireRoutes.h"
#include "support/FakeMidiScheduler.h"
#include "support/InMemorySettings.h"
#include "support/ManualProToolsExecutor.h"
#include "support/RecordingMidiBackend.h"
#include "support/ScriptableProToolsClient.h"
#include "support/SongCacheChanges.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MidiRurireManager;

class CoordinatorHarness
{
    QTemporaryDir m_folder;
    std::unique_ptr<InMemorySettings> m_settings = std::make_unique<InMemorySettings>();

public:
    // Settings and files may be prepared before build().
    void build();
    // Stores the output switches the coordinator will read when it is built.
    void storeSwitches(bool proToolsEnabled, bool midiEnabled);
    std::optional<RurireOutputSettings> storedSwitches() const;
    RurireState& state() { return *m_state; }
    void destroyState() { m_state.reset(); }
    // A quit and a new start over the same files, with the settings the coordinator left.
    void restart();

    // Every log line as "INFO text", "WARN text" or "ERROR text", oldest first.
    QStringList logLines() const;
    // The lines logged since the last call (or since build()).
    QStringList newLogLines();

    QString dataPath(const QString& fileName) const { return m_folder.filePath(fileName); }

    static ProToolsClientResult failure(
        const QString& status, const QString& message, std::optional<ProToolsClientErrorCode> code);

    InMemorySettings* settings = m_settings.get(); // owned by the coordinator once built
    std::shared_ptr<RecordingMidiBackend> midiBackend = std::make_shared<RecordingMidiBackend>();
    std::shared_ptr<FakeMidiScheduler> midiScheduler = std::make_shared<FakeMidiScheduler>();
    std::shared_ptr<ScriptableProToolsClient> client = std::make_shared<ScriptableProToolsClient>();
    // Outlives the coordinator, so a test can release a job after the coordinator is gone.
    std::shared_ptr<ManualProToolsExecutor> executor = std::make_shared<ManualProToolsExecutor>();
    bool useWorkerThread = false; // the production executor instead of `executor`
    std::optional<QString> localAddress = QStringLiteral("10.0.0.2");
    bool passClient = true;
    std::shared_ptr<ProToolsClient> otherClient; // when set, passed instead of `client`
    // The song-library cache file, relative to the temporary folder; the legacy set-list file stays beside
    // the other files. Point it into a folder that cannot be made to make the cache's saves fail.
    QString songLibraryFileName = QStringLiteral("song-library.json");
    // The coordinator's MIDI output; none: one over midiBackend and midiScheduler.
    std::function<std::unique_ptr<MidiRurireManager>()> makeMidiManager;
    // The coordinator's clock reads this; tests move it by hand.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(20, 0), Qt::UTC);
    // The coordinator's steady clock reads this when it is set; a test that steps the wall clock without time
    // passing sets it and moves it by hand. Unset, the steady clock moves as `now` moves from its value at
    // build(), as time passing moves both.
    std::optional<std::chrono::steady_clock::time_point> steadyNow;
    std::shared_ptr<RandomSource> random; // none: the system's
    quint16 httpPort = 5055; // tests that start the server pass 0, so that parallel runs never collide
    RurireServerLimits serverLimits;
    RurireServerTestHooks serverTestHooks; // empty: as in the program
    // Failures put into the three stores' use of their files; the song library's are asked on its writer
    // thread too.
    StoreFileFaults storeFaults;
    // Runs on the song library's writer thread before each write or clear; a test may hold it there.
    std::function<void()> beforeSongLibraryWrite;
    RurireProToolsWaits proToolsWaits;
    RurireRequestHandler requestHandler
        = &RurireRoutes::route; // what the server the coordinator starts answers with
    RurireServerHost::HeadPolicyFor headPolicy = &RurireRoutes::headPolicy; // and what it makes of a head
    MidiRurireManager* midiManager = nullptr; // owned by the coordinator once built

private:
    std::unique_ptr<RurireState> m_state;
    qsizetype m_seenLines = 0;
};

class CoordinatorFixture : public testing::Test, public CoordinatorHarness
{
};
