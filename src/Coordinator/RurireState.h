#pragma once

// The coordinator: the one main-thread object that holds everything the window shows and turns requests
// from the phone and from the window into actions on Pro Tools and the virtual MIDI source.
//
// Its member functions are spread over several files by concern:
//   RurireState.cpp            construction, MIDI start and stop, computed texts
//   RurireStateOutputs.cpp     output switch storage and changes, connect
//   RurireStateHealth.cpp      the health report and check
// The published fields, and the telling of the views when they change, are RurirePublished's; pairing is
// RurirePairing's; the song cache RurireSongCache's; the MIDI sends RurireMidiSends's; the global commands'
// note mapping RurireGlobalCommands's and the command routing RurireCommandRouter's; Pro Tools is
// RurireProToolsLeg's; the server is RurireServerHost's.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurireCommandRouter.h"
#include "Coordinator/RurireGlobalCommands.h"
#include "Coordinator/RurireMidiSends.h"
#include "Coordinator/RurirePairing.h"
#include "Coordinator/RurireProToolsLeg.h"
#include "Coordinator/RurirePublished.h"
#include "Coordinator/RurireServerHost.h"
#include "Coordinator/RurireSongCache.h"
#include "MIDI/MidiStartAttempt.h"
#include "Model/RurireLogger.h"
#include "Model/RurireMessages.h"
#include "Model/RurireModels.h"
#include "Model/RurireProduct.h"
#include "Model/RurireRequestWatch.h"
#include "Model/RurireResults.h"
#include "Networking/RurireServer.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GlobalMidiCommandStore;
class MidiRurireManager;
class MidiRurireError;
class OutputSwitchStorage;
class PairedDeviceStore;
class ProToolsClient;
class ProToolsExecutor;
class RandomSource;
class RurireSettings;
class SongLibraryCacheStore;

class RurireState;

// Answers one request from the phone for `state`, on the main thread; `reply` is called exactly once, at once
// or when the request's operation has finished, and `markHostKnown` once the request has shown a paired
// device's token. The application hands in the remote API's routes.
using RurireRequestHandler
    = std::function<void(RurireState& state, const HTTPRequest& request, const QString& remoteEndpoint,
        RurireServerHandlers::Reply reply, RurireServerHandlers::MarkHostKnown markHostKnown)>;

// Everything the coordinator is built from; the application passes the real parts, tests pass fakes.
struct RurireStateDependencies
{
    RurireRequestHandler requestHandler; // required: what the server it starts answers with
    // What that server makes of a whole head, built anew whenever the paired devices change; the application
    // hands in the remote API's. None: every request is held to the standard limit and no head makes its
    // address known.
    RurireServerHost::HeadPolicyFor headPolicy;
    std::shared_ptr<ProToolsClient> proToolsClient; // none: the factory chooses
    std::unique_ptr<PairedDeviceStore> pairedDeviceStore;
    std::unique_ptr<MidiRurireManager> midiRurireManager;
    std::unique_ptr<SongLibraryCacheStore> songLibraryCacheStore;
    std::unique_ptr<GlobalMidiCommandStore> globalMidiCommandStore;
    std::function<std::optional<QString>()> localIPAddressProvider; // none: the machine's lookup
    std::unique_ptr<RurireSettings> settings;
    std::unique_ptr<ProToolsExecutor> proToolsExecutor; // none: a worker thread
    std::function<QDateTime()> clock; // none: the system's clock
    // How long things last, whatever the wall clock does (it may be stepped); none: the system's steady
    // clock.
    std::function<std::chrono::steady_clock::time_point()> steadyClock;
    std::shared_ptr<RandomSource> randomSource; // pairing codes and device tokens; none: the system's
    quint16 httpPort = 5055; // 0: any free port, for tests
    RurireServerLimits serverLimits;
    RurireServerTestHooks serverTestHooks; // empty in the program
    RurireProToolsWaits proToolsWaits;
    // Tests: runs on the song library's writer thread before each write or clear of the cache.
    std::function<void()> beforeSongLibraryWrite;
};

class RurireState final : public QObject
{
    Q_OBJECT

public:
    explicit RurireState(RurireStateDependencies dependencies, QObject* parent = nullptr);
    ~RurireState() override;

    // Published fields: one getter per field of the list, named as the field.
    // clang-format off
#define RURIRE_FIELD_GETTER(type, name, first) const type& name() const { return m_published.name(); }
    // clang-format on
    RURIRE_PUBLISHED_FIELDS(RURIRE_FIELD_GETTER)
#undef RURIRE_FIELD_GETTER

    // Written by the window directly.
    void setIsArmed(bool armed);
    void setMemoryLocationInput(const QString& text);
    void setLastCommand(const QString& text);
    // Stores and applies a changed pair of switches.
    void setOutputSettings(const RurireOutputSettings& settings);

    // An error raised as a command's failure would be, standing until a command of the user's goes through;
    // none: as if one had. The views never write lastError; tests arrange it so.
    void setLastError(const std::optional<QString>& error);

    // Plain fields.
    RurireLogger& logger()
    {
        return m_logger;
    }
    quint16 httpPort() const
    {
        return m_serverHost.httpPort();
    }
    QString midiOutputName() const
    {
        return rurire::midiSourceName();
    }

    // Computed texts.
    QString rurireURL() const;
    QString httpServerStatus() const
    {
        return rurire::httpServerStatusText(httpServer());
    }
    QString enabledOutputsText() const;
    QString currentOutputStatus() const;

    void logAPIRequest(const QString& method, const QString& path, const QString& remoteEndpoint);
    // A start the user asks for (the MIDI switch, Connect, the window's Health) always makes a real attempt;
    // the health route, which starts MIDI on every request, passes MidiStartAttempt::whenDue so that it may
    // fail at once while the MIDI service looks missing. The source is made off the main thread: a start may
    // still go on on return, and its end is published when it comes (within the manager's start limit).
    // `ended`, when given, hears whether the source came up once the start has ended, at once or later; not
    // when a stop ends the start first.
    void startMidiRurire(
        MidiStartAttempt attempt = MidiStartAttempt::always, std::function<void(bool isUp)> ended = {});
    void stopMidiRurire();

    // The window's Connect and the output switches' apply: connects Pro Tools (or shows it disabled), then
    // starts or stops MIDI by its switch; a connect still on its way ends it at its line. Returns at once.
    // Inside this class, QObject::connect must be written out in full: this member hides it.
    void connect();
    // The window's Health: asks Pro Tools (output on) and the MIDI source (output on) how they are.
    void getHealth();

    // Pro Tools, from the window and the phone.
    RurireProToolsLeg& proTools()
    {
        return m_proTools;
    }

    // Pairing, from the window and the phone.
    RurirePairing& pairing()
    {
        return m_pairing;
    }
    const RurirePairing& pairing() const
    {
        return m_pairing;
    }

    // The body of the unauthenticated health route; closes a lapsed pairing session first.
    RurireHealthResponse healthResponse();
    // The health route's request: starts MIDI when its switch is on (MidiStartAttempt::whenDue), records the
    // command, and gives the body.
    RurireHealthResponse healthFromAPI();
    // The dashboard's Arm button.
    void armFromDashboard();
    // The phone's arm request; and its disarm request, which leaves the bridge armed so that a reconnecting
    // phone finds it armed.
    void armFromAPI();
    void ignoreDisarmFromAPI();
    // The health route's Pro Tools status refresh, while that output is on: started at most once a second by
    // the coordinator's clock, since anyone on the network may ask for health as often as they like and the
    // phone's cues would queue behind the refreshes; in between, health answers from the last status.
    void refreshProToolsStatusForHealth();

    // Output switches.
    void setProToolsOutputEnabled(bool enabled);
    void setMIDIOutputEnabled(bool enabled);

    // The song cache's changes and lookup, from the phone and the window.
    RurireSongCache& songCache()
    {
        return m_songCache;
    }

    // The MIDI sends and the window's send buttons; the global commands' note mapping; the global commands
    // and the phone's triggers.
    RurireMidiSends& midiSends()
    {
        return m_midiSends;
    }
    RurireGlobalCommands& globalCommands()
    {
        return m_globalCommands;
    }
    RurireCommandRouter& commands()
    {
        return m_commands;
    }

    // The remote-control server's lifecycle, from the window.
    RurireServerHost& serverHost()
    {
        return m_serverHost;
    }
    bool isHTTPServerStopping() const
    {
        return m_serverHost.isHTTPServerStopping();
    }
    const RurireServer* rurireServer() const
    {
        return m_serverHost.rurireServer();
    }

Q_SIGNALS:
    // Tells the views, at most once per pass of the event loop and after that pass's operations (so a reply
    // is on its way and a note sent before any view redraws), that some published field now differs from
    // what the previous notification left it. A field written and written back within one pass, or written
    // with the value it already had, does not count; when no field differs, nothing is emitted. Each view
    // re-reads the fields it shows, so the signal does not say which fields changed.
    void changed();

private:
    using Field = RurirePublished::Field;

    void saveOutputSettings();
    void applyOutputSettings();

    void midiStarted(bool wasRunning);
    void midiStartFailed(const MidiRurireError& error);

    QDateTime now() const
    {
        return m_clock();
    }

    RurireLogger m_logger;

    RurirePublished m_published;
    RurireCommandRecord m_record;

    std::unique_ptr<RurireSettings> m_settings;
    std::unique_ptr<OutputSwitchStorage> m_outputSwitchStorage;
    std::unique_ptr<MidiRurireManager> m_midiRurireManager;
    RurireSongCache m_songCache;
    std::function<QDateTime()> m_clock;
    RurirePairing m_pairing;
    RurireMidiSends m_midiSends;
    RurireProToolsLeg m_proTools;
    RurireGlobalCommands m_globalCommands;
    RurireCommandRouter m_commands;

    std::vector<std::function<void(bool)>> m_midiStartWaiters; // for the end of the start going on
    std::optional<QDateTime> m_lastHealthRefreshAt; // when the health route last started a refresh
    // The last member, so destroyed first: the server's thread is joined before anything else goes.
    RurireServerHost m_serverHost;
};
