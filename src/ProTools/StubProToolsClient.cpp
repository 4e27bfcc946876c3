/*
 * Builds canned Pro Tools results through one helper, which fills in the fields that the answers
 * share. Cue, play and stop first ask the job check whether they may still send, and return a
 * default-constructed result when they may not. The other calls answer unconditionally.
 */
#include "ProTools/StubProToolsClient.h"

namespace {

// The stub's own titles, such as "Cued (stub)", are shown as they are; only "Session Detected" reads as a
// working connection.
ProToolsClientResult stubResult(const char* status, const QString& message, const char* playbackStatus,
    std::optional<QString> lastCommand, ProToolsStatusKind kind = ProToolsStatusKind::other)
{
    // Memory locations and the cued location are not set here; the calls that have them add them
    // afterwards.
    ProToolsClientResult result;
    result.ok = true;
    result.status = QString::fromLatin1(status);
    result.statusKind = kind;
    result.message = message;
    result.sessionName = QStringLiteral("Stub Session");
    result.playbackStatus = QString::fromLatin1(playbackStatus);
    result.lastCommand = std::move(lastCommand);
    return result;
}

} // namespace

ProToolsClientResult StubProToolsClient::connect() noexcept
{
    // The kind stays at its default, other, so connecting alone does not report the connected
    // kind; the health check and the refresh do.
    return stubResult("Stub connected", QStringLiteral("Stub Pro Tools client connected."), "Stopped",
        QStringLiteral("Connect"));
}

ProToolsClientResult StubProToolsClient::getHealth() noexcept
{
    return stubResult("Session Detected", QStringLiteral("Health check passed using stub Pro Tools client."),
        "Stopped", QStringLiteral("Health"), ProToolsStatusKind::connected);
}

ProToolsClientResult StubProToolsClient::refreshStatus() noexcept
{
    // A refresh passes no last command, unlike the other calls, which each name theirs.
    return stubResult("Session Detected", QStringLiteral("Stub session refresh complete."), "Stopped",
        std::nullopt, ProToolsStatusKind::connected);
}

// The check is left unnamed because it is not consulted: the list is returned even for a job that
// may no longer send.
ProToolsClientResult StubProToolsClient::listMemoryLocations(const ProToolsJobCheck&) noexcept
{
    ProToolsClientResult result
        = stubResult("Ready (stub)", QStringLiteral("Stub memory locations: 1 Stub Song 1, 2 Stub Song 2."),
            "Stopped", QStringLiteral("List Memory Locations"));
    // These pairs repeat the numbers and titles spelled out in the message above, so change both
    // together.
    result.memoryLocations = {{1, QStringLiteral("Stub Song 1")}, {2, QStringLiteral("Stub Song 2")}};
    return result;
}

ProToolsClientResult StubProToolsClient::cue(qint64 memoryLocation, const ProToolsJobCheck& check) noexcept
{
    if (!rurire::maySendNow(check))
        return {};
    ProToolsClientResult result = stubResult("Cued (stub)",
        QStringLiteral("Stub cue request sent for memory location %1.").arg(memoryLocation), "Stopped",
        QStringLiteral("Cue"));
    // The number is echoed without being looked up in the stub's list: cueing 7 succeeds although
    // only 1 and 2 are listed.
    result.memoryLocation = memoryLocation;
    return result;
}

ProToolsClientResult StubProToolsClient::play(const ProToolsJobCheck& check) noexcept
{
    if (!rurire::maySendNow(check))
        return {};
    // "Playing" belongs to this one result; a refresh straight afterwards reports "Stopped".
    return stubResult(
        "Playing (stub)", QStringLiteral("Stub play request sent."), "Playing", QStringLiteral("Play"));
}

ProToolsClientResult StubProToolsClient::stop(const ProToolsJobCheck& check) noexcept
{
    if (!rurire::maySendNow(check))
        return {};
    return stubResult(
        "Stopped (stub)", QStringLiteral("Stub stop request sent."), "Stopped", QStringLiteral("Stop"));
}
