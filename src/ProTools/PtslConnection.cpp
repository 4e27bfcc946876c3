#include "ProTools/PtslConnection.h"

#include "ProTools/PtslEnvelope.h"
#include "ptsl.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

constexpr qsizetype longestLoggedBody = 600;

// Characters as a reader counts them (grapheme clusters). Below U+0300 every code unit is a character of
// its own except a CR LF pair, so the usual compact ASCII reply needs no boundary search.
qsizetype characterCount(const QString& text)
{
    const bool simple = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (simple && !text.contains(QLatin1String("\r\n")))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// A deadline on the monotonic clock; the gpr arithmetic saturates, and the extreme nanosecond values mean
// the infinite future and past.
gpr_timespec deadlineAfter(std::chrono::milliseconds limit)
{
    return gpr_time_add(
        gpr_now(GPR_CLOCK_MONOTONIC), gpr_time_from_nanos(saturatedNanoseconds(limit), GPR_TIMESPAN));
}

AvidProToolsClientError cancelledError()
{
    return {
        ProToolsClientErrorCode::sdkConnectionFailed, QStringLiteral("The Pro Tools call was cancelled.")};
}

} // namespace

namespace PtslSummary {

QString headerLine(qint32 command, const QString& taskId, qint32 status, qint32 progress, qint32 version,
    qint32 versionMinor, qint32 versionRevision)
{
    return QStringLiteral("Response header: command=") + PTSLCommandID::name(command)
        + QStringLiteral(" task_id=") + (taskId.isEmpty() ? QStringLiteral("<none>") : taskId)
        + QStringLiteral(" status=") + PTSLTaskStatus::name(status)
        + QStringLiteral(" progress=%1 host_api=%2.%3.%4")
              .arg(progress)
              .arg(version)
              .arg(versionMinor)
              .arg(versionRevision);
}

QString bodyLine(const QString& body, bool withheld)
{
    const QString prefix = QStringLiteral("Response body JSON: ");
    if (body.isEmpty())
        return prefix + QStringLiteral("<empty>");
    if (withheld)
        return prefix + QStringLiteral("<withheld>");
    const qsizetype count = characterCount(body);
    if (count <= longestLoggedBody)
        return prefix + body;
    return prefix + QStringLiteral("%1 characters.").arg(count);
}

} // namespace PtslSummary

qint64 saturatedNanoseconds(std::chrono::milliseconds limit)
{
    constexpr qint64 perMillisecond = 1'000'000;
    const qint64 count = limit.count();
    if (count > std::numeric_limits<qint64>::max() / perMillisecond)
        return std::numeric_limits<qint64>::max();
    if (count < std::numeric_limits<qint64>::min() / perMillisecond)
        return std::numeric_limits<qint64>::min();
    return count * perMillisecond;
}

// A channel with a watch on the connection that registration went over. When Pro Tools quits or dies the
// connection goes, and a Pro Tools that starts again knows nothing of the session id; the channel would
// either reconnect silently and carry that id, or, after a death, wait out its growing back-off and fail
// calls at once meanwhile. So once the connection has left the ready state, the registration counts as
// gone and the next operation starts over on a new channel, before it sends anything.
struct PtslConnection::Channel
{
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<ptsl::PTSL::Stub> stub;
    grpc::CompletionQueue watch;
    bool watching = false;
    bool lost = false;

    ~Channel()
    {
        stub.reset();
        // Destroying the channel shuts it down, which ends a pending watch; then the queue can drain.
        channel.reset();
        watch.Shutdown();
        void* tag = nullptr;
        bool ok = false;
        while (watch.Next(&tag, &ok)) { }
    }

    // From now on, any change away from the ready state is noted.
    void watchConnection()
    {
        channel->NotifyOnStateChange(GRPC_CHANNEL_READY, gpr_inf_future(GPR_CLOCK_MONOTONIC), &watch, this);
        watching = true;
    }

    bool connectionLost()
    {
        if (watching && !lost) {
            void* tag = nullptr;
            bool ok = false;
            if (watch.AsyncNext(&tag, &ok, gpr_time_0(GPR_CLOCK_MONOTONIC))
                == grpc::CompletionQueue::GOT_EVENT) {
                watching = false;
                lost = true;
            } else if (channel->GetState(false) != GRPC_CHANNEL_READY) {
                // The poll that notices the closed connection may queue its notification only after it has
                // returned; the channel's own state has left ready by then.
                lost = true;
            }
        }
        return lost;
    }
};

PtslConnection::PtslConnection(AvidProToolsClientConfiguration configuration, PtslLog log)
    : m_configuration(std::move(configuration))
    , m_log(std::move(log))
{
}

// Dropping the stub and channel closes the connection without blocking.
PtslConnection::~PtslConnection() = default;

void PtslConnection::ensureConnected()
{
    if (m_channel && !m_sessionId.empty() && !m_registrationGone && !m_channel->connectionLost())
        return;
    // Not registered, or the service went away: start over with a new channel and a new registration.
    m_channel.reset();
    m_sessionId.clear();
    m_registrationGone = false;

    m_log(QStringLiteral("Creating insecure local gRPC channel."));
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 2000);
    // A fresh channel after a failed registration must not inherit an old connection's back-off.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // A quiet channel keeps its connection, so that leaving the ready state means that the service went.
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, std::numeric_limits<int>::max());
    auto channel = std::make_unique<Channel>();
    channel->channel
        = grpc::CreateCustomChannel(QStringLiteral("%1:%2")
                                        .arg(m_configuration.host, QString::number(m_configuration.port))
                                        .toStdString(),
            grpc::InsecureChannelCredentials(), arguments);
    channel->stub = ptsl::PTSL::NewStub(channel->channel);
    m_channel = std::move(channel);
    try {
        registerConnection();
    } catch (...) {
        m_channel.reset();
        m_sessionId.clear();
        m_registrationGone = false;
        throw;
    }
}

void PtslConnection::registerConnection()
{
    m_log(QStringLiteral("Command sent: CId_RegisterConnection."));
    m_log(QStringLiteral("Request body: {\"company_name\":\"") + m_configuration.companyName
        + QStringLiteral("\",\"application_name\":\"") + m_configuration.applicationName
        + QStringLiteral("\"}"));
    QJsonObject body;
    body.insert(QStringLiteral("company_name"), m_configuration.companyName);
    body.insert(QStringLiteral("application_name"), m_configuration.applicationName);
    const auto reply = send<PtslJson::RegisterConnectionResponse>(
        PTSLCommandID::registerConnection, body, m_configuration.registerTimeout, PtslLogDetail::full);
    if (reply.sessionId.isEmpty())
        throw AvidProToolsClientError(ProToolsClientErrorCode::sdkRegistrationFailed,
            QStringLiteral("RegisterConnection returned an empty session_id."));
    m_sessionId = reply.sessionId.toStdString();
    m_channel->watchConnection();
    m_log(QStringLiteral("Registration/auth success."));
}

QByteArray PtslConnection::sendRaw(qint32 command, const std::optional<QJsonObject>& body,
    std::optional<std::chrono::milliseconds> timeout, PtslLogDetail detail)
{
    if (!m_channel)
        throw AvidProToolsClientError(
            ProToolsClientErrorCode::sdkConnectionFailed, QStringLiteral("PTSL client is not initialized."));
    QByteArray bodyText("{}");
    if (body) {
        const std::optional<QByteArray> text = PtslJson::requestBodyText(*body);
        if (!text)
            throw AvidProToolsClientError(ProToolsClientErrorCode::commandFailed,
                QStringLiteral("SDK request body is not valid JSON."));
        bodyText = *text;
    }
    const ptsl::Request request = PtslEnvelope::makeRequest(command, m_sessionId, bodyText.toStdString());

    grpc::ClientContext context;
    context.set_deadline(deadlineAfter(timeout.value_or(m_configuration.commandTimeout)));
    ptsl::Response response;
    grpc::Status status;
    {
        std::lock_guard lock(m_cancelMutex);
        if (m_cancelRequested)
            throw cancelledError();
        m_callInFlight = &context;
    }
    std::optional<QString> failure; // grpc++ reports by status; anything thrown is described here
    try {
        status = m_channel->stub->SendGrpcRequest(&context, request, &response);
    } catch (const std::exception& thrown) {
        failure = QString::fromLocal8Bit(thrown.what());
    }
    {
        std::lock_guard lock(m_cancelMutex);
        m_callInFlight = nullptr;
    }
    if (failure)
        throw PtslErrors::mapConnectionError(*failure);

    if (!status.ok()) {
        AvidProToolsClientError error = PtslErrors::mapGrpcStatus(status.error_code(),
            QString::fromStdString(status.error_message()), m_configuration.host, m_configuration.port);
        if (error.kind() == ProToolsClientErrorCode::proToolsNotRunning)
            m_registrationGone = true;
        throw error;
    }

    const ptsl::ResponseHeader& header = response.header();
    if (detail == PtslLogDetail::full) {
        m_log(PtslSummary::headerLine(header.command(), QString::fromStdString(header.task_id()),
            header.status(), header.progress(), header.version(), header.version_minor(),
            header.version_revision()));
        m_log(PtslSummary::bodyLine(QString::fromStdString(response.response_body_json()),
            command == PTSLCommandID::registerConnection));
    }
    checkReply(command, QString::fromStdString(response.response_error_json()), header.status());
    return QByteArray::fromStdString(response.response_body_json());
}

void PtslConnection::checkReply(qint32 command, const QString& errorJson, qint32 status)
{
    if (!errorJson.isEmpty()) {
        m_log(QStringLiteral("Response error JSON: ") + errorJson);
        const PtslJson::NonWarningErrors errors = PtslJson::parseNonWarningErrors(errorJson);
        if (!errors.messages.isEmpty()) {
            AvidProToolsClientError error = AvidProToolsClientError::serviceErrors(
                errors.messages.join(QStringLiteral("; ")), errors.types);
            // Our session id is unknown to the service; every later request with it would fail the same way.
            if (error.hasServiceErrorType(PTSLCommandErrorType::sessionIdParseError))
                m_registrationGone = true;
            throw error;
        }
    }
    if (status != PTSLTaskStatus::completed)
        throw AvidProToolsClientError(ProToolsClientErrorCode::commandFailed,
            PTSLCommandID::name(command) + QStringLiteral(" failed with status ")
                + PTSLTaskStatus::name(status) + QStringLiteral("."));
}

void PtslConnection::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_cancelMutex);
    m_cancelled.wait_for(lock, duration, [this] { return m_cancelRequested; });
}

void PtslConnection::cancel()
{
    {
        std::lock_guard lock(m_cancelMutex);
        m_cancelRequested = true;
        if (m_callInFlight)
            m_callInFlight->TryCancel();
    }
    m_cancelled.notify_all();
}
