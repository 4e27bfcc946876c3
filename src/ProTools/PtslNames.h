#pragma once

// The numbers found in scripting envelopes and their names as the service spells them. The numbers are
// open sets (the service may send any int32), so these are tables of constants with a naming function
// rather than closed enumerations; any number outside a table is named "UNKNOWN(<n>)".

#include <QString>

namespace PTSLCommandID {
constexpr qint32 getSessionName = 42;
constexpr qint32 getSessionPath = 43;
constexpr qint32 getTransportState = 59;
constexpr qint32 togglePlayState = 64;
constexpr qint32 getMemoryLocations = 69;
constexpr qint32 registerConnection = 70;
constexpr qint32 selectMemoryLocation = 84;

QString name(qint32 command);
} // namespace PTSLCommandID

namespace PTSLTaskStatus {
constexpr qint32 completed = 3;

QString name(qint32 status);
} // namespace PTSLTaskStatus

namespace PTSLTransportState {
constexpr qint32 unknown = 0;
constexpr qint32 playing = 1;
constexpr qint32 stopped = 2;

QString name(qint32 state);
// A state as the service may spell it in JSON ("TState_TransportPlaying", "\"playing\"", " STOPPED\n"):
// trimmed, unquoted and lower-cased; anything unrecognised is unknown (0).
qint32 valueForName(const QString& name);
// The name to show for a state the service spelled as text: the table's name for a spelling of one of its
// states, otherwise the service's own name, unquoted ("TState_TransportRecording"), so that the states the
// table lacks keep theirs in the log and in messages.
QString nameForSpelling(const QString& spelled);
} // namespace PTSLTransportState

// The types of error the service reports in a reply's error JSON that the client acts on.
namespace PTSLCommandErrorType {
// GetSessionName while Pro Tools has no session open.
inline const char* const noOpenedSession = "PT_NoOpenedSession";
// The service does not know the request's session id, for example after a restart.
inline const char* const sessionIdParseError = "SDK_SessionIdParseError";
} // namespace PTSLCommandErrorType
