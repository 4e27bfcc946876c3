#include "support/FakeScriptingServer.h"

#include "ProTools/PtslNames.h"
#include "ptsl.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Proto3 JSON leaves out every member that holds its default value, at every depth.
QJsonObject withoutDefaults(const QJsonObject& object)
{
    // Works from the inside out: {"limit": 2, "offset": 0} inside a pagination member becomes
    // {"limit": 2}. An object left empty by this is itself kept as {}, as a set message would be,
    // while an empty list goes.
    QJsonObject kept;
    for (auto member = object.begin(); member != object.end(); ++member) {
        QJsonValue value = member.value();
        if (value.isObject())
            value = withoutDefaults(value.toObject());
        if (value.isArray()) {
            // Elements are stripped inside but never dropped, so the list keeps its length and
            // order; a location numbered 0 stays as an entry without its number.
            QJsonArray elements;
            for (const QJsonValue& element : value.toArray())
                elements.append(
                    element.isObject() ? QJsonValue(withoutDefaults(element.toObject())) : element);
            value = elements;
        }
        const bool isDefault = value.isNull() || value.isUndefined()
            || (value.isString() && value.toString().isEmpty()) || (value.isDouble() && value.toDouble() == 0)
            || (value.isBool() && !value.toBool()) || (value.isArray() && value.toArray().isEmpty());
        if (!isDefault)
            kept.insert(member.key(), value);
    }
    return kept;
}

// What Model::answer decides and Service carries out. The bytes are a serialized response and are
// sent only with an OK status; `hang` or a `delay` sends the call to Service::hold instead.
struct Answer
{
    grpc::Status status;
    std::string bytes;
    std::optional<std::chrono::milliseconds> delay; // none: at once
    bool hang = false;
};

// A reply that is not sent at once. It stays alive until the fake goes away, so late releases are safe.
class HeldReply final : public grpc::ServerUnaryReactor
{
public:
    HeldReply(grpc::ByteBuffer* out, std::string bytes)
        : m_out(out)
        , m_bytes(std::move(bytes))
    {
    }

    void release()
    {
        // A release and a cancellation can come from different threads, and a call may be finished
        // only once. Whichever sets the flag first finishes it; the other does nothing, so m_out
        // is not written for a cancelled call.
        if (m_finished.exchange(true))
            return;
        grpc::Slice slice(m_bytes);
        *m_out = grpc::ByteBuffer(&slice, 1);
        Finish(grpc::Status::OK);
    }

    // Reached when the client gives up or the server shuts down. The call must still be finished
    // here, or the shutdown would wait for it without end.
    void OnCancel() override
    {
        if (!m_finished.exchange(true))
            Finish(grpc::Status::CANCELLED);
    }

    // The reactor does not delete itself when the call is over: Service::m_held owns it, and a
    // releaser thread may still hold a pointer to it.
    void OnDone() override { }

private:
    grpc::ByteBuffer* m_out;
    std::string m_bytes;
    std::atomic<bool> m_finished{false};
};

// The local port of an IP socket; 0 for a free slot or another kind of descriptor. gRPC listens on IPv6
// sockets that take IPv4 connections too, so the server's own show as IPv6 ones.
int localPortOf(int fd)
{
    // sockaddr_storage has room for either address family, and the family getsockname() fills in
    // decides how the port is read.
    sockaddr_storage local{};
    socklen_t localSize = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return 0;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
    return 0;
}

} // namespace

// The session and script shared by gRPC threads and the test. The mutex guards every other member,
// but only answer() locks it here; the helpers expect it to be held already, and as it is not
// recursive, one that locked it again would deadlock.
struct FakeScriptingServer::Model
{
    mutable std::mutex mutex;
    QString sessionName = QStringLiteral("Show");
    bool sessionOpen = true;
    WithoutSession withoutSession = WithoutSession::transportAnswers;
    std::optional<QString> sessionPath = QStringLiteral("/Sessions/Show/Show.ptx");
    std::vector<FakeMemoryLocation> memoryLocations;
    qint32 transportState = PTSLTransportState::stopped;
    QString otherTransportState; // a state outside the client's table, by name; empty: none
    bool transportAsName = false;
    bool proto3 = false;
    int pageSize = 0;
    int endlessPageSize = 0;
    Toggle toggle = Toggle::flip;
    std::chrono::milliseconds toggleDelay{0};
    qint32 toggleFromUnknown = PTSLTransportState::playing;
    // The state a toggle leads to and when it takes effect. No timer applies it: settleTransport()
    // does so the next time someone looks.
    std::optional<std::pair<qint32, std::chrono::steady_clock::time_point>> pendingState;

    struct Injected
    {
        FakeFault fault;
        int remaining;
    };
    std::map<qint32, std::deque<Injected>> faults;
    std::vector<FakeRequest> received;
    std::vector<QString> issuedSessionIds;
    std::size_t firstOfThisRun = 0; // ids issued before this start belong to an earlier run

    // Searches only the ids from firstOfThisRun on. If three ids were issued before a start, the
    // index is 3, and "fake-session-7f3a-4" is the first one the new run accepts.
    bool isCurrentSessionId(const QString& id) const
    {
        return std::find(issuedSessionIds.begin() + qsizetype(firstOfThisRun), issuedSessionIds.end(), id)
            != issuedSessionIds.end();
    }

    void settleTransport()
    {
        if (pendingState && std::chrono::steady_clock::now() >= pendingState->second) {
            transportState = pendingState->first;
            // The name must go too, as transportSetting() prefers it over the number and would go
            // on reporting the old state.
            otherTransportState.clear();
            pendingState.reset();
        }
    }

    // Hands out the faults for one command in the order they were injected. One injected with
    // times = 2 counts 2, 1, 0 and is removed on its second use. One with 0 or less never runs
    // out, so those queued behind it wait until clearFaults().
    std::optional<FakeFault> takeFault(qint32 command)
    {
        auto found = faults.find(command);
        if (found == faults.end() || found->second.empty())
            return std::nullopt;
        Injected& next = found->second.front();
        // A copy, since pop_front() below destroys the element `next` refers to.
        const FakeFault fault = next.fault;
        if (next.remaining > 0 && --next.remaining == 0)
            found->second.pop_front();
        return fault;
    }

    // The parts of a response before they go into the envelope. Left as it is, it means a
    // completed task with neither body nor error.
    struct Reply
    {
        std::optional<QJsonObject> body = std::nullopt; // none: an empty body
        std::optional<QString> errorJson = std::nullopt;
        qint32 status = PTSLTaskStatus::completed;
    };

    // Builds an error reply with one entry in its "errors" list and no body. Without `type` the
    // entry carries the message alone.
    static Reply failed(const QString& message, const char* type = nullptr)
    {
        QJsonObject error{{QStringLiteral("command_error_message"), message}};
        if (type)
            error.insert(QStringLiteral("command_error_type"), QLatin1String(type));
        return {
            std::nullopt, QString::fromUtf8(compactJson({{QStringLiteral("errors"), QJsonArray{error}}})), 4};
    }

    // A name set by setOtherTransportState comes first, then the proto3 form, then the choice
    // between name and number. In proto3 form state 0 gives null, which withoutDefaults() later
    // removes from the body.
    QJsonValue transportSetting() const
    {
        if (!otherTransportState.isEmpty())
            return otherTransportState;
        if (proto3) {
            switch (transportState) {
            case PTSLTransportState::playing:
                return QStringLiteral("TS_TransportPlaying");
            case PTSLTransportState::stopped:
                return QStringLiteral("TS_TransportStopped");
            default:
                return transportState == 0 ? QJsonValue() : QJsonValue(transportState);
            }
        }
        return transportAsName ? QJsonValue(PTSLTransportState::name(transportState))
                               : QJsonValue(transportState);
    }

    static QJsonObject pagination(qint64 total, qint64 limit, qint64 offset)
    {
        return {{QStringLiteral("total"), total},
            {QStringLiteral("pagination_request"),
                QJsonObject{{QStringLiteral("limit"), limit}, {QStringLiteral("offset"), offset}}}};
    }

    // Offset 4 with a page size of 2 gives markers 5 and 6. The total is the largest qint32, so a
    // client that pages until it has them all does not come to an end.
    QJsonObject endlessMemoryLocationPage(qint64 offset) const
    {
        QJsonArray list;
        for (qint64 number = offset + 1; number <= offset + endlessPageSize; ++number)
            list.append(QJsonObject{{QStringLiteral("number"), number},
                {QStringLiteral("name"), QStringLiteral("Marker %1").arg(number)}});
        return {{QStringLiteral("memory_locations"), list},
            {QStringLiteral("pagination_response"),
                pagination(std::numeric_limits<qint32>::max(), endlessPageSize, offset)}};
    }

    QJsonObject memoryLocationPage(const QString& requestBody) const
    {
        // A missing or unreadable pagination request counts as offset 0, because each step of the
        // lookup falls back to an empty value.
        const qint64 requested = QJsonDocument::fromJson(requestBody.toUtf8())
                                     .object()
                                     .value(QStringLiteral("pagination_request"))
                                     .toObject()
                                     .value(QStringLiteral("offset"))
                                     .toInteger(0);
        if (endlessPageSize > 0)
            return endlessMemoryLocationPage(requested);
        const qsizetype total = qsizetype(memoryLocations.size());
        // With 5 locations and a page size of 2, offset 4 gives end = min(5, 6) = 5 and so one
        // entry; offset 9 is clamped to 5 and gives an empty list. With no page size the offset is
        // ignored and the whole list goes out, without a pagination member.
        const qsizetype offset = pageSize > 0 ? std::clamp<qsizetype>(requested, 0, total) : 0;
        const qsizetype end = pageSize > 0 ? std::min<qsizetype>(total, offset + pageSize) : total;
        QJsonArray list;
        for (qsizetype i = offset; i < end; ++i) {
            const FakeMemoryLocation& location = memoryLocations[std::size_t(i)];
            QJsonObject entry{{QStringLiteral("number"), location.number}};
            if (location.name)
                entry.insert(QStringLiteral("name"), *location.name);
            list.append(entry);
        }
        QJsonObject body{{QStringLiteral("memory_locations"), list}};
        if (pageSize > 0)
            body.insert(QStringLiteral("pagination_response"), pagination(total, pageSize, offset));
        return body;
    }

    // The normal reply, with the command's effect on the session.
    Reply reply(qint32 command, const QString& requestBody)
    {
        // A delayed toggle that is due must land first, so that this command reports the present
        // state or toggles from it.
        settleTransport();
        // With everyCommandRefused a closed session blocks all but the registration. Otherwise
        // only the commands that read the session or select in it are refused, and the transport
        // still answers.
        const bool needsSession = withoutSession == WithoutSession::everyCommandRefused
            ? command != PTSLCommandID::registerConnection
            : command == PTSLCommandID::getSessionName || command == PTSLCommandID::getSessionPath
                || command == PTSLCommandID::getMemoryLocations
                || command == PTSLCommandID::selectMemoryLocation;
        if (needsSession && !sessionOpen)
            return failed(noOpenedSessionMessage(), PTSLCommandErrorType::noOpenedSession);
        switch (command) {
        case PTSLCommandID::registerConnection:
            // Numbered over all runs, as the list is never cleared, so an id from an earlier run
            // is not issued again.
            issuedSessionIds.push_back(
                QStringLiteral("fake-session-7f3a-%1").arg(issuedSessionIds.size() + 1));
            return {QJsonObject{{QStringLiteral("session_id"), issuedSessionIds.back()}}};
        case PTSLCommandID::getSessionName:
            return {QJsonObject{{QStringLiteral("session_name"), sessionName}}};
        case PTSLCommandID::getSessionPath:
            if (!sessionPath)
                return {QJsonObject()};
            return {QJsonObject{
                {QStringLiteral("session_path"), QJsonObject{{QStringLiteral("path"), *sessionPath}}}}};
        case PTSLCommandID::getTransportState:
            return {QJsonObject{{QStringLiteral("current_setting"), transportSetting()}}};
        case PTSLCommandID::getMemoryLocations:
            return {memoryLocationPage(requestBody)};
        case PTSLCommandID::selectMemoryLocation: {
            const qint64 number = QJsonDocument::fromJson(requestBody.toUtf8())
                                      .object()
                                      .value(QStringLiteral("number"))
                                      .toInteger(-1);
            // Only checks that the number is in the list; the selection itself is not stored. A
            // body without a number gives -1.
            const bool listed = std::any_of(memoryLocations.begin(), memoryLocations.end(),
                [number](const FakeMemoryLocation& location) { return location.number == number; });
            if (!listed)
                return failed(QStringLiteral("Memory location %1 does not exist.").arg(number));
            return {};
        }
        case PTSLCommandID::togglePlayState:
            if (toggle == Toggle::flip) {
                // Starts from the state in force, not from a pending one. With a delay of 100 ms,
                // toggling a stopped transport at 0 ms and again at 50 ms plans "playing" both
                // times, and the second plan replaces the first, due at 150 ms.
                qint32 next = toggleFromUnknown;
                if (transportState == PTSLTransportState::playing)
                    next = PTSLTransportState::stopped;
                else if (transportState == PTSLTransportState::stopped)
                    next = PTSLTransportState::playing;
                pendingState = {{next, std::chrono::steady_clock::now() + toggleDelay}};
                // With a delay of zero the new state is in force before the reply is built.
                settleTransport();
            }
            return {};
        default:
            return failed(QStringLiteral("Unsupported command."));
        }
    }

    // Runs under the lock from start to end, so requests on several gRPC threads take effect one
    // after another. Faults that replace the whole answer return early and leave the session
    // untouched; those that alter a normal reply come after reply(), so a toggle whose reply is
    // delayed or given another status has still happened.
    Answer answer(const ptsl::Request& request, std::chrono::milliseconds deadlineLeft)
    {
        std::lock_guard lock(mutex);
        const ptsl::RequestHeader& header = request.header();
        const qint32 command = header.command();
        // Recorded before any fault is looked up, so refused, hanging and failed requests appear
        // in received() and count() too.
        received.push_back({command, QString::fromStdString(header.task_id()),
            QString::fromStdString(header.session_id()), header.version(), header.version_minor(),
            header.version_revision(), QString::fromStdString(header.versioned_request_header_json()),
            QString::fromStdString(request.request_body_json()), deadlineLeft});
        const std::optional<FakeFault> fault = takeFault(command);
        if (fault && fault->kind == FakeFault::Kind::grpcStatus)
            return {grpc::Status(grpc::StatusCode(fault->number), fault->text.toStdString()), {},
                std::nullopt, false};
        if (fault && fault->kind == FakeFault::Kind::hang)
            return {grpc::Status::OK, {}, std::nullopt, true};
        if (fault && fault->kind == FakeFault::Kind::emptyEnvelope)
            return {grpc::Status::OK, {}, std::nullopt, false};
        if (fault && fault->kind == FakeFault::Kind::undecodableEnvelope)
            return {grpc::Status::OK, "\xff\xff\xff", std::nullopt, false};

        // Like Pro Tools after a restart, a run knows only the sessions registered with it.
        if (fault && fault->kind == FakeFault::Kind::forgetSessions)
            firstOfThisRun = issuedSessionIds.size();
        const bool knownSession = command == PTSLCommandID::registerConnection
            || isCurrentSessionId(QString::fromStdString(header.session_id()));
        const Reply normal = knownSession
            ? reply(command, QString::fromStdString(request.request_body_json()))
            : failed(unknownSessionMessage(), PTSLCommandErrorType::sessionIdParseError);
        ptsl::Response response;
        ptsl::ResponseHeader& replyHeader = *response.mutable_header();
        replyHeader.set_command(command);
        replyHeader.set_status(normal.status);
        replyHeader.set_version(2026);
        replyHeader.set_version_minor(4);
        if (normal.body)
            response.set_response_body_json(
                compactJson(proto3 ? withoutDefaults(*normal.body) : *normal.body));
        if (normal.errorJson)
            response.set_response_error_json(normal.errorJson->toStdString());
        Answer result{grpc::Status::OK, {}, std::nullopt, false};
        // Each of these changes one part and keeps the rest: a `body` fault leaves the status
        // alone, and an `errorJson` fault leaves the normal body in place beside the error.
        if (fault) {
            switch (fault->kind) {
            case FakeFault::Kind::delayed:
                result.delay = fault->delay;
                break;
            case FakeFault::Kind::taskStatus:
                replyHeader.set_status(fault->number);
                break;
            case FakeFault::Kind::body:
                response.set_response_body_json(fault->text.toStdString());
                break;
            case FakeFault::Kind::errorJson:
                response.set_response_error_json(fault->text.toStdString());
                break;
            default:
                break;
            }
        }
        result.bytes = response.SerializeAsString();
        return result;
    }
};

// Serves one server run; each start makes a new one.
class FakeScriptingServer::Service final
    : public ptsl::PTSL::WithRawCallbackMethod_SendGrpcRequest<ptsl::PTSL::Service>
{
public:
    explicit Service(Model& model)
        : m_model(model)
    {
    }

    // The server must be gone before the members are destroyed: m_held is declared after m_server
    // and would otherwise go first, while calls still use its reactors.
    ~Service() override { stop(); }

    bool start(int port)
    {
        grpc::ServerBuilder builder;
        builder.AddListeningPort(
            "127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &m_port);
        builder.RegisterService(this);
        m_server = builder.BuildAndStart();
        // Port 0 lets the system choose one. m_port is filled in during BuildAndStart() and stays
        // 0 if the address could not be bound, so it is checked as well as the server.
        return m_server && m_port != 0;
    }

    void stop()
    {
        // Makes a second call harmless, such as the destructor's after a start that gave no
        // server.
        if (!m_server)
            return;
        {
            std::lock_guard lock(m_heldMutex);
            // Set under the mutex the releasers wait with, so none can check the flag, miss the
            // notification and sleep on to its full delay.
            m_stopping = true;
        }
        m_heldChanged.notify_all();
        // Delayed replies go out early here, and the threads end before the server does. Hanging
        // ones have no thread; Shutdown() cancels them once its 200 ms are over, which reaches
        // HeldReply::OnCancel.
        for (std::thread& thread : m_releasers)
            thread.join();
        m_releasers.clear();
        m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
        m_server->Wait();
        m_server.reset();
    }

    int port() const { return m_port; }

    grpc::ServerUnaryReactor* SendGrpcRequest(
        grpc::CallbackServerContext* context, const grpc::ByteBuffer* in, grpc::ByteBuffer* out) override
    {
        ptsl::Request request;
        std::vector<grpc::Slice> slices;
        // The raw callback method hands over undecoded bytes, possibly in several slices, so they
        // are joined and parsed here. A request that cannot be read is refused before it reaches
        // the model and is not recorded.
        if (!in->Dump(&slices).ok() || !request.ParseFromString(joined(slices))) {
            grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
            reactor->Finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "unreadable request"));
            return reactor;
        }
        // Taken before the model's lock, so waiting behind another request does not shorten the
        // recorded time. It is negative if the deadline has already passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            context->deadline() - std::chrono::system_clock::now());
        Answer answer = m_model.answer(request, left);
        if (answer.hang || answer.delay)
            return hold(out, std::move(answer));
        grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
        if (answer.status.ok()) {
            grpc::Slice slice(answer.bytes);
            *out = grpc::ByteBuffer(&slice, 1);
        }
        reactor->Finish(answer.status);
        return reactor;
    }

private:
    static std::string joined(const std::vector<grpc::Slice>& slices)
    {
        std::string bytes;
        for (const grpc::Slice& slice : slices)
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
        return bytes;
    }

    // Keeps the reply in m_held for the rest of the run. Only a delayed one gets a releaser
    // thread; a hanging one waits for the client or the shutdown to cancel it.
    grpc::ServerUnaryReactor* hold(grpc::ByteBuffer* out, Answer answer)
    {
        std::lock_guard lock(m_heldMutex);
        HeldReply* reply
            = m_held.emplace_back(std::make_unique<HeldReply>(out, std::move(answer.bytes))).get();
        if (answer.delay) {
            m_releasers.emplace_back([this, reply, until = std::chrono::steady_clock::now() + *answer.delay] {
                std::unique_lock wait(m_heldMutex);
                // Ends at `until` or when stop() sets m_stopping, whichever is first; the
                // predicate also covers spurious wake-ups.
                m_heldChanged.wait_until(wait, until, [this] { return m_stopping; });
                // Unlocked first, so that finishing the call does not hold up others that need
                // m_heldMutex.
                wait.unlock();
                reply->release();
            });
        }
        return reply;
    }

    Model& m_model;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;

    std::mutex m_heldMutex;
    std::condition_variable m_heldChanged;
    bool m_stopping = false;
    std::vector<std::unique_ptr<HeldReply>> m_held;
    std::vector<std::thread> m_releasers;
};

FakeScriptingServer::FakeScriptingServer()
    : m_model(std::make_unique<Model>())
{
}

// Defined here, where Model and Service are complete types, as deleting them requires.
FakeScriptingServer::~FakeScriptingServer() = default;

bool FakeScriptingServer::start(int port)
{
    // The earlier run ends first, which frees its port for a start on the same one and lets no
    // late registration slip in behind the boundary set below.
    m_service.reset();
    {
        std::lock_guard lock(m_model->mutex);
        m_model->firstOfThisRun = m_model->issuedSessionIds.size();
    }
    m_service = std::make_unique<Service>(*m_model);
    if (m_service->start(port))
        return true;
    // Without a service port() returns 0, so a failed start looks the same as a stopped server.
    m_service.reset();
    return false;
}

void FakeScriptingServer::stop()
{
    // Service's destructor does the work: it sends delayed replies, cancels hanging ones and waits
    // for the server to end.
    m_service.reset();
}

// Ends every connection of this server with a plain close and no HTTP/2 goodbye, as the kernel does for a
// process that dies; then the server goes as in stop().
void FakeScriptingServer::crash()
{
    // Read before stop(), after which it would be 0. A client's socket in this same process has
    // its own local port, so the search does not match it; the server's accepted connections share
    // the listener's port. shutdown() ends the connection but leaves the descriptor open, so gRPC
    // can still close it itself.
    const int port = this->port();
    // Every descriptor the process may hold is asked, as no portable call lists the open ones; a free slot
    // answers EBADF.
    for (int fd = 0, limit = ::getdtablesize(); fd < limit; ++fd) {
        if (localPortOf(fd) != port)
            continue;
        // The listener as well: a client that tries again at once finds nobody, as after a real death.
        ::shutdown(fd, SHUT_RDWR);
    }
    stop();
}

int FakeScriptingServer::port() const
{
    return m_service ? m_service->port() : 0;
}

QString FakeScriptingServer::unknownSessionMessage()
{
    return QStringLiteral("The session id is not known to this Pro Tools.");
}

QString FakeScriptingServer::noOpenedSessionMessage()
{
    return QStringLiteral("No session is open in Pro Tools.");
}

void FakeScriptingServer::setSessionName(const QString& name)
{
    std::lock_guard lock(m_model->mutex);
    m_model->sessionName = name;
}

void FakeScriptingServer::setSessionOpen(bool open, WithoutSession refused)
{
    std::lock_guard lock(m_model->mutex);
    m_model->sessionOpen = open;
    m_model->withoutSession = refused;
}

void FakeScriptingServer::setSessionPath(const std::optional<QString>& path)
{
    std::lock_guard lock(m_model->mutex);
    m_model->sessionPath = path;
}

void FakeScriptingServer::setMemoryLocations(std::vector<FakeMemoryLocation> locations)
{
    std::lock_guard lock(m_model->mutex);
    m_model->memoryLocations = std::move(locations);
}

// Drops a pending toggle, which would otherwise overwrite the state set here once its delay is
// over.
void FakeScriptingServer::setTransportState(qint32 state)
{
    std::lock_guard lock(m_model->mutex);
    m_model->transportState = state;
    m_model->otherTransportState.clear();
    m_model->pendingState.reset();
}

void FakeScriptingServer::setOtherTransportState(const QString& name)
{
    std::lock_guard lock(m_model->mutex);
    // With the number unknown, a toggle from a named state leads to toggleFromUnknown.
    m_model->transportState = PTSLTransportState::unknown;
    m_model->otherTransportState = name;
    m_model->pendingState.reset();
}

void FakeScriptingServer::setTransportStateAsName(bool asName)
{
    std::lock_guard lock(m_model->mutex);
    m_model->transportAsName = asName;
}

void FakeScriptingServer::setProto3Replies(bool proto3)
{
    std::lock_guard lock(m_model->mutex);
    m_model->proto3 = proto3;
}

void FakeScriptingServer::setMemoryLocationPageSize(int size)
{
    std::lock_guard lock(m_model->mutex);
    m_model->pageSize = size;
}

void FakeScriptingServer::setEndlessMemoryLocationPages(int size)
{
    std::lock_guard lock(m_model->mutex);
    m_model->endlessPageSize = size;
}

// Any value but flip makes the server accept the toggle command and change nothing. A toggle
// already pending keeps its own target and time.
void FakeScriptingServer::setToggle(Toggle toggle, std::chrono::milliseconds delay, qint32 fromUnknown)
{
    std::lock_guard lock(m_model->mutex);
    m_model->toggle = toggle;
    m_model->toggleDelay = delay;
    m_model->toggleFromUnknown = fromUnknown;
}

qint32 FakeScriptingServer::transportState() const
{
    std::lock_guard lock(m_model->mutex);
    // Applies a due toggle first; otherwise a test that waits for the change without sending a
    // command would keep seeing the old state.
    m_model->settleTransport();
    return m_model->transportState;
}

void FakeScriptingServer::inject(qint32 command, FakeFault fault, int times)
{
    std::lock_guard lock(m_model->mutex);
    // Appended to the command's queue, so faults injected one after another are used in that
    // order.
    m_model->faults[command].push_back({std::move(fault), times});
}

void FakeScriptingServer::clearFaults()
{
    std::lock_guard lock(m_model->mutex);
    m_model->faults.clear();
}

std::vector<FakeRequest> FakeScriptingServer::received() const
{
    std::lock_guard lock(m_model->mutex);
    // A copy made under the lock, which a test can go through while the server records further
    // requests.
    return m_model->received;
}

std::vector<qint32> FakeScriptingServer::commands() const
{
    std::lock_guard lock(m_model->mutex);
    std::vector<qint32> commands;
    for (const FakeRequest& request : m_model->received)
        commands.push_back(request.command);
    return commands;
}

int FakeScriptingServer::count(qint32 command) const
{
    std::lock_guard lock(m_model->mutex);
    return int(std::count_if(m_model->received.begin(), m_model->received.end(),
        [command](const FakeRequest& request) { return request.command == command; }));
}

void FakeScriptingServer::clearReceived()
{
    std::lock_guard lock(m_model->mutex);
    m_model->received.clear();
}

std::vector<QString> FakeScriptingServer::issuedSessionIds() const
{
    std::lock_guard lock(m_model->mutex);
    // Holds the ids of earlier runs too, in the order they were issued, including those the
    // present run refuses.
    return m_model->issuedSessionIds;
}
