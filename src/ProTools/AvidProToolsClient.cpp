/*
 * Carries out each Pro Tools operation as a series of scripting commands over one PtslConnection
 * and packs the outcome into a ProToolsClientResult. Apart from cancel, the public operations go
 * through run, which turns whatever a step throws into a failed result. The read steps leave the
 * session name, path and playback state in members, and both success and failure results are
 * filled from these, so a result can show what an earlier operation found. The two commands that
 * change Pro Tools, the cue and the transport toggle, are sent only after a read of its current
 * state and a last question to the job check.
 */
#include "ProTools/AvidProToolsClient.h"

#include "Model/EnumTable.h"
#include "ProTools/MemoryLocationListing.h"
#include "ProTools/PtslConnection.h"
#include "ProTools/PtslText.h"

#include <algorithm>
#include <utility>

namespace {

const char* const unavailableFromSDK = "Unavailable from SDK";

// A state other than playing or stopped reads as unavailable; readSession passes unknown to get
// that text when no session is open.
QString playbackText(qint32 state)
{
    switch (state) {
    case PTSLTransportState::playing:
        return QStringLiteral("Playing");
    case PTSLTransportState::stopped:
        return QStringLiteral("Stopped");
    default:
        return QLatin1String(unavailableFromSDK);
    }
}

// Goes by the error type the service gave, not by the message text. The callers take this one
// refusal as the answer "no session" and handle other failures differently.
bool refusedForNoSession(const AvidProToolsClientError& error)
{
    return error.hasServiceErrorType(PTSLCommandErrorType::noOpenedSession);
}

// The status of a failed call, by the kind of failure.
struct FailureStatus
{
    ProToolsClientErrorCode value;
    const char* title;
    ProToolsStatusKind kind;
};
// Rows stay in the order of the error codes, and a code added to proToolsClientErrorCodeRows
// without a row here stops the build. A missing memory location and a failed registration have the
// kind `other`, so they are shown differently from a plain failure.
constexpr std::array<FailureStatus, 6> failureStatuses = {{
    {ProToolsClientErrorCode::proToolsNotRunning, "Pro Tools Not Running", ProToolsStatusKind::failed},
    {ProToolsClientErrorCode::sdkConnectionFailed, "SDK Connection Failed", ProToolsStatusKind::failed},
    {ProToolsClientErrorCode::sdkRegistrationFailed, "SDK Registration Failed", ProToolsStatusKind::other},
    {ProToolsClientErrorCode::memoryLocationNotFound, "Memory Location Not Found", ProToolsStatusKind::other},
    {ProToolsClientErrorCode::commandFailed, "Command Failed", ProToolsStatusKind::failed},
    {ProToolsClientErrorCode::invalidSDKResponse, "Invalid SDK Response", ProToolsStatusKind::failed},
}};
static_assert(failureStatuses.size() == rurire::proToolsClientErrorCodeRows.size()
    && rurire::isInDeclarationOrder(failureStatuses));

// The log line of a request body, as it is sent: "{}" without one.
QString requestBodyLine(const std::optional<QJsonObject>& body)
{
    // A body that cannot be turned into text leaves the rest of the line empty, which keeps it
    // apart from the "{}" of a command sent without a body.
    const QByteArray sent = body ? PtslJson::requestBodyText(*body).value_or(QByteArray()) : QByteArray("{}");
    return QStringLiteral("Request body: ") + QString::fromUtf8(sent);
}

// The last command follows the kind of failure, not the operation that failed.
QString lastCommandAfter(ProToolsClientErrorCode code)
{
    // A cue attempted while Pro Tools is not running thus reports "Connect", and a cue whose
    // listing failed reports "Pro Tools Command", because cue passes that failure on as
    // commandFailed.
    switch (code) {
    case ProToolsClientErrorCode::proToolsNotRunning:
    case ProToolsClientErrorCode::sdkConnectionFailed:
    case ProToolsClientErrorCode::sdkRegistrationFailed:
        return QStringLiteral("Connect");
    case ProToolsClientErrorCode::memoryLocationNotFound:
        return QStringLiteral("Cue");
    case ProToolsClientErrorCode::commandFailed:
    case ProToolsClientErrorCode::invalidSDKResponse:
        break;
    }
    return QStringLiteral("Pro Tools Command");
}

} // namespace

AvidProToolsClient::AvidProToolsClient(RurireLogger* logger)
    : AvidProToolsClient(logger, Configuration())
{
}

AvidProToolsClient::AvidProToolsClient(RurireLogger* logger, Configuration configuration)
    : AvidProToolsClient(std::move(configuration), postToMainThreadLog(logger))
{
}

// The connection is built from the members, since the parameters have been moved from by then.
// This relies on the header declaring m_configuration and m_log before m_connection.
AvidProToolsClient::AvidProToolsClient(Configuration configuration, PtslLogSink log)
    : m_configuration(std::move(configuration))
    , m_log(std::move(log))
    , m_connection(std::make_unique<PtslConnection>(m_configuration, m_log))
{
}

// Defined here because the header only forward-declares PtslConnection, and unique_ptr needs the
// complete type to delete it.
AvidProToolsClient::~AvidProToolsClient() = default;

// Does not go through run and touches none of the session members. An operation blocks its calling
// thread until it ends, so a cancel meant for a running one has to come from another thread.
void AvidProToolsClient::cancel() noexcept
{
    m_connection->cancel();
}

ProToolsClientResult AvidProToolsClient::connect() noexcept
{
    return run([this] {
        // Logged before readSession, which does the registering, so the address is in the log also
        // when the connection fails.
        m_log(QStringLiteral("Connecting to Pro Tools SDK at %1:%2.")
                  .arg(m_configuration.host, QString::number(m_configuration.port)));
        const QString name = readSession(PtslLogDetail::full);
        return sessionResult(name, QStringLiteral("Pro Tools Connected"),
            QStringLiteral("Pro Tools SDK connected and registered. Current session: ") + name
                + QStringLiteral("."),
            QStringLiteral("Connect"));
    });
}

ProToolsClientResult AvidProToolsClient::getHealth() noexcept
{
    return run([this] {
        m_log(QStringLiteral("Health check: verifying Pro Tools SDK connection."));
        const QString name = readSession(PtslLogDetail::full);
        return sessionResult(name, QStringLiteral("Session Detected"),
            QStringLiteral("Health check passed. SDK endpoint %1:%2, session ")
                    .arg(m_configuration.host, QString::number(m_configuration.port))
                + name + QStringLiteral("."),
            QStringLiteral("Health"));
    });
}

ProToolsClientResult AvidProToolsClient::refreshStatus() noexcept
{
    return run([this] {
        // Quiet detail keeps the reads of a refresh out of this class's log lines; a failure is
        // still logged by failureResult. The success carries no last command, while a failed
        // refresh gets one from the kind of its error.
        const QString name = readSession(PtslLogDetail::quiet);
        return sessionResult(name, QStringLiteral("Session Detected"),
            QStringLiteral("Pro Tools session status refreshed."), std::nullopt);
    });
}

ProToolsClientResult AvidProToolsClient::listMemoryLocations(const ProToolsJobCheck& check) noexcept
{
    return run([this, &check] {
        // Stands outside the try below, so that a failed registration ends the operation instead
        // of passing for a name that could not be read.
        m_connection->ensureConnected();
        // The listing goes on without the session name and path when the name cannot be read.
        std::optional<QString> name;
        try {
            name = readSessionName(PtslLogDetail::full);
        } catch (const AvidProToolsClientError&) {
        }
        // An empty name, meaning no session, is stored too and replaces an older one. When the
        // read failed, both members keep what earlier reads left, and the result shows that.
        if (name) {
            m_sessionName = name;
            storeSessionPath(PtslLogDetail::full);
        }

        std::vector<PtslJson::SDKMemoryLocation> listed = readMemoryLocations(check);
        // The service's order is not relied on: 3, 1, 2 comes out as 1, 2, 3. Locations with the
        // same number keep the order in which they arrived.
        std::stable_sort(
            listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
        std::vector<MemoryLocation> locations;
        locations.reserve(listed.size());
        for (const PtslJson::SDKMemoryLocation& location : listed) {
            // A missing name and an empty one are treated alike: location 7 is then listed as
            // "Memory Location 7".
            const QString given = location.name.value_or(QString());
            locations.push_back({location.number,
                given.isEmpty() ? QStringLiteral("Memory Location %1").arg(location.number) : given});
        }
        m_log(QStringLiteral("Response summary: %1 memory locations.").arg(locations.size()));

        ProToolsClientResult result
            = successResult(QStringLiteral("Session Detected"), ProToolsStatusKind::connected,
                QStringLiteral("Loaded %1 Pro Tools memory locations.").arg(locations.size()),
                QStringLiteral("List Memory Locations"));
        // Moved only now, because the log line and the message above still read its size.
        result.memoryLocations = std::move(locations);
        return result;
    });
}

// Page by page while the reply's pagination says that more locations remain; the listing ends the pages of
// a service that would never stop, and so does a job that may not go on: its pages could hold the Pro Tools
// thread long after whoever asked for them has stopped waiting.
std::vector<PtslJson::SDKMemoryLocation> AvidProToolsClient::readMemoryLocations(
    const ProToolsJobCheck& check)
{
    // The listing takes in each page, tells whether another is needed and where that one starts.
    // The check is asked only after a page that leaves more to read, so the first page is read
    // whatever the check would say, and a complete listing is returned even if the job may no
    // longer go on.
    MemoryLocationListing listing;
    for (;;) {
        if (!listing.add(readMemoryLocationPage(listing.nextOffset())))
            return listing.takeLocations();
        // Throws rather than returning the pages read so far: cue would take a location on an
        // unread page for one that does not exist.
        if (!rurire::mayGoOnNow(check))
            throw MemoryLocationListing::endlessListing();
    }
}

PtslJson::GetMemoryLocationsResponse AvidProToolsClient::readMemoryLocationPage(qint64 offset)
{
    QJsonObject pagination;
    pagination.insert(QStringLiteral("limit"), 0);
    pagination.insert(QStringLiteral("offset"), offset);
    QJsonObject body;
    body.insert(QStringLiteral("pagination_request"), pagination);
    m_log(QStringLiteral("Command sent: CId_GetMemoryLocations."));
    m_log(requestBodyLine(body));
    return m_connection->send<PtslJson::GetMemoryLocationsResponse>(
        PTSLCommandID::getMemoryLocations, body, std::nullopt, PtslLogDetail::full);
}

ProToolsClientResult AvidProToolsClient::cue(qint64 memoryLocation, const ProToolsJobCheck& check) noexcept
{
    return run([this, memoryLocation, &check] {
        // Registers before the listing does, so that a connection failure keeps its own error
        // code. Inside the listing it would come back as a failed result and be turned into
        // commandFailed below.
        m_connection->ensureConnected();
        m_log(QStringLiteral("Cue requested for memory location %1.").arg(memoryLocation));
        // A public operation with its own run, so a failure arrives as a result, already logged,
        // and not as an exception. It is thrown again to end this operation; the message survives,
        // the code becomes commandFailed.
        const ProToolsClientResult listing = listMemoryLocations(check);
        if (!listing.ok)
            throw AvidProToolsClientError(ProToolsClientErrorCode::commandFailed, listing.message);
        // The number is looked up in a fresh listing, never in one kept from before. If 12 is not
        // there, no select command goes out and the failed result carries 12 as its memory
        // location.
        const bool listed = std::any_of(listing.memoryLocations.begin(), listing.memoryLocations.end(),
            [memoryLocation](const MemoryLocation& m) { return m.number == memoryLocation; });
        if (!listed)
            throw AvidProToolsClientError::memoryLocationNotFound(memoryLocation);

        m_log(QStringLiteral("Memory location validated: %1.").arg(memoryLocation));
        // Asked after the listing, which may have taken many exchanges, and right before the first
        // command that changes Pro Tools. A job that may no longer send gets a default result,
        // with no session fields filled in.
        if (!rurire::maySendNow(check))
            return ProToolsClientResult();
        m_log(QStringLiteral("Pro Tools cue command sent: CId_SelectMemoryLocation."));
        QJsonObject body;
        body.insert(QStringLiteral("number"), memoryLocation);
        m_log(requestBodyLine(body));
        // Unlike a play or stop, a cue is not read back: its success rests on this call returning
        // without throwing.
        m_connection->sendRaw(PTSLCommandID::selectMemoryLocation, body, std::nullopt, PtslLogDetail::full);
        m_log(QStringLiteral("Cue succeeded for memory location %1.").arg(memoryLocation));

        ProToolsClientResult result = successResult(QStringLiteral("Cued"), ProToolsStatusKind::connected,
            QStringLiteral("Cued Pro Tools memory location %1.").arg(memoryLocation), QStringLiteral("Cue"));
        result.memoryLocation = memoryLocation;
        return result;
    });
}

ProToolsClientResult AvidProToolsClient::play(const ProToolsJobCheck& check) noexcept
{
    return run([this, &check] { return toggleTransportTo(PTSLTransportState::playing, check); });
}

ProToolsClientResult AvidProToolsClient::stop(const ProToolsJobCheck& check) noexcept
{
    return run([this, &check] { return toggleTransportTo(PTSLTransportState::stopped, check); });
}

ProToolsClientResult AvidProToolsClient::toggleTransportTo(qint32 target, const ProToolsJobCheck& check)
{
    // The service is given a toggle, not a wanted state, so play and stop send the same command
    // and differ only in the target and the texts.
    const bool play = target == PTSLTransportState::playing;
    m_connection->ensureConnected();
    QString message;
    // Toggling a transport that is already in the target state would take it out of that state, so
    // a stop while stopped sends nothing and succeeds. Any other state than the target leads to
    // the toggle, also one that is neither playing nor stopped.
    if (getTransportState(PtslLogDetail::full).currentSetting == target) {
        message = play ? QStringLiteral("Pro Tools playback is already running.")
                       : QStringLiteral("Pro Tools playback is already stopped.");
    } else {
        // Asked after the state was read, since waiting for that reply may have outlasted the job.
        if (!rurire::maySendNow(check))
            return ProToolsClientResult();
        m_log(play ? QStringLiteral("Play command sent: CId_TogglePlayState.")
                   : QStringLiteral("Command sent: CId_TogglePlayState."));
        m_log(requestBodyLine(std::nullopt));
        m_connection->sendRaw(
            PTSLCommandID::togglePlayState, std::nullopt, std::nullopt, PtslLogDetail::full);
        const PtslJson::TransportStateResponse reached = waitForTransportState(target);
        // The wait also returns when its time is up, so the state has to be compared again. The
        // error names the last state read.
        if (reached.currentSetting != target)
            throw AvidProToolsClientError(ProToolsClientErrorCode::commandFailed,
                (play ? QStringLiteral("Playback did not start; transport is ")
                      : QStringLiteral("Playback did not stop; transport is "))
                    + reached.name + QStringLiteral("."));
        if (play)
            m_log(QStringLiteral("Playback started."));
        message = play ? QStringLiteral("Pro Tools playback started.")
                       : QStringLiteral("Pro Tools playback stopped.");
    }
    m_playbackStatus = playbackText(target);
    return successResult(play ? QStringLiteral("Playing") : QStringLiteral("Stopped"),
        ProToolsStatusKind::connected, message, play ? QStringLiteral("Play") : QStringLiteral("Stop"));
}

// While no session is open the service refuses the path and the transport reads as it refuses the name:
// any of the three refused so means no session, also when an earlier read found one that has closed since.
QString AvidProToolsClient::readSession(PtslLogDetail detail)
{
    m_connection->ensureConnected();
    QString name = readSessionName(detail);
    // Stored before the path and transport are read: if the transport read fails for another
    // reason, the failed result already shows the new name.
    m_sessionName = name;
    bool sessionOpen = storeSessionPath(detail);
    try {
        // The returned state is not needed here. The call is made because it stores the playback
        // status and because its refusal reveals a closed session.
        getTransportState(detail);
    } catch (const AvidProToolsClientError& error) {
        if (!refusedForNoSession(error))
            throw;
        // The refused read stored nothing, so without this line a "Playing" from an earlier read
        // would remain.
        m_playbackStatus = playbackText(PTSLTransportState::unknown);
        sessionOpen = false;
    }
    // If the name was read and the session closed before the path was asked for, the name is
    // dropped again. The empty return value then makes sessionResult report "No Session Open".
    if (!sessionOpen) {
        name.clear();
        m_sessionName = name;
        m_sessionPath.reset();
    }
    return name;
}

// A path that cannot be read is no path; it fails nothing.
bool AvidProToolsClient::storeSessionPath(PtslLogDetail detail)
{
    // The return value tells whether a session may be open, not whether a path was stored: a path
    // read that timed out gives true and leaves the path absent. A path that was read but is empty
    // is stored as an empty text.
    try {
        m_sessionPath = readSessionPath(detail);
    } catch (const AvidProToolsClientError& error) {
        // Without the reset, the path of an earlier session would stand beside the name of the
        // current one.
        m_sessionPath.reset();
        return !refusedForNoSession(error);
    }
    return true;
}

// Without an open session the service answers with an error of its own type rather than an empty name;
// both mean no session.
QString AvidProToolsClient::readSessionName(PtslLogDetail detail)
{
    QString name;
    try {
        name = PtslText::bounded(
            readWithoutParameters<PtslJson::SessionNameResponse>(PTSLCommandID::getSessionName, detail)
                .sessionName);
    } catch (const AvidProToolsClientError& error) {
        // Any other failure goes to the caller: it ends readSession, while listMemoryLocations
        // carries on without a name.
        if (!refusedForNoSession(error))
            throw;
    }
    if (detail == PtslLogDetail::full)
        m_log(QStringLiteral("Current session: ") + name + QStringLiteral("."));
    return name;
}

QString AvidProToolsClient::readSessionPath(PtslLogDetail detail)
{
    // A reply without a path counts as one with an empty path.
    const QString path = PtslText::bounded(
        readWithoutParameters<PtslJson::SessionPathResponse>(PTSLCommandID::getSessionPath, detail)
            .path.value_or(QString()));
    if (detail == PtslLogDetail::full)
        m_log(path.isEmpty() ? QStringLiteral("Current session path: unavailable from SDK.")
                             : QStringLiteral("Current session path: ") + path + QStringLiteral("."));
    return path;
}

PtslJson::TransportStateResponse AvidProToolsClient::getTransportState(PtslLogDetail detail)
{
    PtslJson::TransportStateResponse state
        = readWithoutParameters<PtslJson::TransportStateResponse>(PTSLCommandID::getTransportState, detail);
    if (detail == PtslLogDetail::full)
        m_log(QStringLiteral("Response summary: transport state ") + state.name + QStringLiteral("."));
    // Stored on every successful read, including each poll of waitForTransportState, so a failed
    // play or stop shows the state last seen.
    m_playbackStatus = playbackText(state.currentSetting);
    return state;
}

template <typename Record>
Record AvidProToolsClient::readWithoutParameters(qint32 command, PtslLogDetail detail)
{
    // Logged before sending, so that the request is in the log even when the exchange throws.
    if (detail == PtslLogDetail::full) {
        m_log(QStringLiteral("Command sent: ") + PTSLCommandID::name(command) + QStringLiteral("."));
        m_log(requestBodyLine(std::nullopt));
    }
    return m_connection->send<Record>(command, std::nullopt, std::nullopt, detail);
}

PtslJson::TransportStateResponse AvidProToolsClient::waitForTransportState(qint32 target)
{
    // The steady clock keeps the window unaffected by changes to the system time. The deadline is
    // looked at only after a read, so there is at least one, and a slow reply can end the wait
    // later than pollWindow. With the default 200 ms and 2000 ms and instant replies, that makes
    // about 11 reads: at 0, 200 and so on up to 2000.
    const auto deadline = std::chrono::steady_clock::now() + m_configuration.pollWindow;
    for (;;) {
        PtslJson::TransportStateResponse state = getTransportState(PtslLogDetail::full);
        if (state.currentSetting == target || std::chrono::steady_clock::now() >= deadline)
            return state;
        m_connection->sleepFor(m_configuration.pollInterval);
    }
}

QString AvidProToolsClient::shownSessionName() const
{
    // A name never read and the empty name of "no session" are shown alike.
    if (m_sessionName && !m_sessionName->isEmpty())
        return *m_sessionName;
    return QLatin1String(unavailableFromSDK);
}

// Copies the session members as they stand, so it has to be called after the reads of the
// operation. The memory location fields are left to cue and listMemoryLocations to fill in.
ProToolsClientResult AvidProToolsClient::successResult(const QString& status, ProToolsStatusKind kind,
    const QString& message, std::optional<QString> lastCommand) const
{
    ProToolsClientResult result;
    result.ok = true;
    result.status = status;
    result.statusKind = kind;
    result.message = message;
    result.sessionName = shownSessionName();
    result.sessionPath = m_sessionPath;
    result.playbackStatus = m_playbackStatus;
    result.lastCommand = std::move(lastCommand);
    return result;
}

ProToolsClientResult AvidProToolsClient::sessionResult(const QString& sessionName, const QString& status,
    const QString& message, std::optional<QString> lastCommand) const
{
    // Finding no session still counts as a success, with ok set, because the service answered.
    // Only the status text and its kind tell the difference.
    if (sessionName.isEmpty())
        return successResult(
            QStringLiteral("No Session Open"), ProToolsStatusKind::failed, message, std::move(lastCommand));
    return successResult(status, ProToolsStatusKind::connected, message, std::move(lastCommand));
}

ProToolsClientResult AvidProToolsClient::failureResult(const AvidProToolsClientError& error)
{
    m_log(
        QStringLiteral("ERROR ") + rurire::rawValueOf(error.kind()) + QStringLiteral(": ") + error.message());
    // ok is left at its default here; successResult is the one place that sets it.
    ProToolsClientResult result;
    const FailureStatus& status = rurire::rowOf(failureStatuses, error.kind());
    result.status = QLatin1String(status.title);
    result.statusKind = status.kind;
    result.message = error.message();
    result.sessionName = shownSessionName();
    result.sessionPath = m_sessionPath;
    result.playbackStatus = m_playbackStatus;
    result.lastCommand = lastCommandAfter(error.kind());
    // Present only for an error made by memoryLocationNotFound.
    result.memoryLocation = error.memoryLocation();
    result.errorCode = error.kind();
    return result;
}

// The handlers call failureResult outside the protection of the try, and the function is noexcept:
// an exception from there, for instance out of the log sink, would end the program. The sink must
// therefore not throw.
ProToolsClientResult AvidProToolsClient::run(const std::function<ProToolsClientResult()>& operation) noexcept
{
    try {
        return operation();
    } catch (const AvidProToolsClientError& error) {
        // This handler has to come before the one for std::exception, its base class, which would
        // otherwise catch the error and reduce its kind to commandFailed.
        return failureResult(error);
    } catch (const std::exception& error) {
        return failureResult({ProToolsClientErrorCode::commandFailed, QString::fromLocal8Bit(error.what())});
    } catch (...) {
        return failureResult({ProToolsClientErrorCode::commandFailed, QStringLiteral("Unknown error.")});
    }
}
