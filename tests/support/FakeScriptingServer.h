#pragma once

// A stand-in for Pro Tools' scripting service: a gRPC server on 127.0.0.1 that answers the commands the
// client sends from a small session model, records every request, and fails on request in each way the
// client must survive. Thread-safe; the server answers on its own threads.

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct FakeMemoryLocation
{
    qint64 number = 0;
    std::optional<QString> name; // none: the key is left out
};

// How the next matching request is answered instead of the normal reply.
struct FakeFault
{
    enum class Kind {
        grpcStatus,
        delayed,
        hang,
        taskStatus,
        emptyEnvelope,
        undecodableEnvelope,
        body,
        errorJson,
        forgetSessions
    };

    static FakeFault grpcStatus(int code, QString message = {})
    {
        return make(Kind::grpcStatus, code, std::move(message));
    }
    // The normal reply, sent after a delay (sooner when the caller gives up).
    static FakeFault delayed(std::chrono::milliseconds delay) { return make(Kind::delayed, 0, {}, delay); }
    // No reply at all; only the caller's deadline or cancellation ends the call.
    static FakeFault hang() { return make(Kind::hang); }
    static FakeFault taskStatus(int status) { return make(Kind::taskStatus, status); }
    // A reply envelope of zero bytes: no header, no body.
    static FakeFault emptyEnvelope() { return make(Kind::emptyEnvelope); }
    // A reply of bytes that are no reply envelope at all, with a completed call.
    static FakeFault undecodableEnvelope() { return make(Kind::undecodableEnvelope); }
    // The normal reply with its body replaced.
    static FakeFault body(QString json) { return make(Kind::body, 0, std::move(json)); }
    // The normal reply with this error JSON added.
    static FakeFault errorJson(QString json) { return make(Kind::errorJson, 0, std::move(json)); }
    // Just before this request the service forgets every session id it has issued, as when it restarts
    // behind a channel that stays up; the request is then refused as any request with an unknown id is.
    static FakeFault forgetSessions() { return make(Kind::forgetSessions); }

    Kind kind = Kind::hang;
    int number = 0; // gRPC code or task status
    QString text; // gRPC message or JSON
    std::chrono::milliseconds delay{0};

private:
    static FakeFault make(Kind kind, int number = 0, QString text = {}, std::chrono::milliseconds delay = {})
    {
        FakeFault fault;
        fault.kind = kind;
        fault.number = number;
        fault.text = std::move(text);
        fault.delay = delay;
        return fault;
    }
};

struct FakeRequest
{
    qint32 command = 0;
    QString taskId;
    QString sessionId;
    qint32 version = 0;
    qint32 versionMinor = 0;
    qint32 versionRevision = 0;
    QString versionedHeaderJson;
    QString body;
    std::chrono::milliseconds deadlineLeft{0}; // time left to the caller's deadline on arrival
};

class FakeScriptingServer
{
public:
    // What a play/stop toggle does to the transport: flip between playing and stopped (from unknown to
    // `fromUnknown`), or nothing at all.
    enum class Toggle { flip, stuck };

    FakeScriptingServer();
    ~FakeScriptingServer();
    FakeScriptingServer(const FakeScriptingServer&) = delete;
    FakeScriptingServer& operator=(const FakeScriptingServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); false when the port cannot be had. The session model,
    // faults and records survive a stop and a new start.
    bool start(int port = 0);
    // Closes the listener; calls still waiting are cancelled. A later start is a new run of the service,
    // which refuses the session ids of earlier runs as a restarted Pro Tools would.
    void stop();
    // Stops as a service that dies does: its connections just close, without the goodbye of stop().
    void crash();
    int port() const;

    // The texts of the service's errors for a request whose session id it does not know (of type
    // "SDK_SessionIdParseError") and for a command that needs an open session ("PT_NoOpenedSession").
    static QString unknownSessionMessage();
    static QString noOpenedSessionMessage();

    // What the service refuses, with an error of type "PT_NoOpenedSession", while no session is open.
    enum class WithoutSession {
        // The session name and path, the listing and the cue; the transport still answers.
        transportAnswers,
        // Every command but registration, as the real service does.
        everyCommandRefused,
    };

    void setSessionName(const QString& name);
    // An empty name is what the service itself never sends for no session; it refuses instead.
    void setSessionOpen(bool open, WithoutSession refused = WithoutSession::transportAnswers);
    void setSessionPath(const std::optional<QString>& path); // none: the reply has no "session_path"
    void setMemoryLocations(std::vector<FakeMemoryLocation> locations); // in reply order
    void setTransportState(qint32 state);
    // A state that the client's table lacks, which the service then replies by this name (such as
    // "TState_TransportRecording"); a toggle leaves it as it leaves the unknown state.
    void setOtherTransportState(const QString& name);
    // Replies with "TState_…" names instead of numbers.
    void setTransportStateAsName(bool asName);
    // Writes reply bodies the way the real service does, as proto3 JSON: every member that holds its
    // default value (empty text, empty list, 0) is left out, and transport states are names such as
    // "TS_TransportPlaying".
    void setProto3Replies(bool proto3);
    // Answers the memory-location listing in pages of at most `size` locations from the requested offset,
    // with a "pagination_response" that gives the total; 0 answers with every location and no pagination.
    void setMemoryLocationPageSize(int size);
    // A listing that never ends: every page holds `size` locations never listed before, numbered on from the
    // requested offset, and claims 2,147,483,647 locations in all. 0 answers from the session model again.
    void setEndlessMemoryLocationPages(int size);
    // A toggle takes effect `delay` after it arrives.
    void setToggle(Toggle toggle, std::chrono::milliseconds delay = {}, qint32 fromUnknown = 1);
    qint32 transportState() const; // unknown (0) while in a state outside the client's table

    // The next `times` requests with this command get the fault; -1 for every one.
    void inject(qint32 command, FakeFault fault, int times = 1);
    void clearFaults();

    std::vector<FakeRequest> received() const;
    std::vector<qint32> commands() const;
    int count(qint32 command) const;
    void clearReceived();
    // Every session id handed out by registration, oldest first ("fake-session-7f3a-1", ...).
    std::vector<QString> issuedSessionIds() const;

private:
    struct Model;
    class Service;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<Service> m_service;
};
