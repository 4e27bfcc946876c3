#pragma once

// The coordinator's published fields, each declared once: its type, its name and its first value.
// RurireState declares its members (the name with "m_"), its getters and its change tracking from this
// list; tests copy every field through it. Main thread, like the coordinator.

#include "Coordinator/RurireRunStates.h"
#include "Model/PairedDevice.h"
#include "Model/PairingSession.h"
#include "Model/RurireModels.h"
#include "ProTools/ProToolsClient.h"

#include <QString>

#include <optional>
#include <vector>

// The Pro Tools status title and what it says about the connection; always written together. The first
// value is the coordinator's before any Pro Tools result.
struct RurireProToolsStatus
{
    QString title = QStringLiteral("Disconnected");
    ProToolsStatusKind kind = ProToolsStatusKind::disconnected;
    bool operator==(const RurireProToolsStatus&) const = default;
};

// X(type, name, first value); an empty first value is the type's default.
#define RURIRE_PUBLISHED_FIELDS(X)                                                                           \
    X(QString, localIPAddress, )                                                                             \
    X(RurireServerStatus, httpServer, )                                                                      \
    X(DAWMode, selectedDAWMode, DAWMode::proTools)                                                           \
    X(RurireProToolsStatus, proToolsStatus, )                                                                \
    X(MidiRunState, midiStatus, MidiRunState::inactive)                                                      \
    X(QString, currentSessionName, QStringLiteral("No session loaded"))                                      \
    X(QString, currentSessionPath, QStringLiteral("Unavailable from SDK"))                                   \
    X(QString, playbackStatus, QStringLiteral("Unavailable from SDK"))                                       \
    X(QString, lastCommand, QStringLiteral("None"))                                                          \
    X(std::optional<qint64>, lastMemoryLocation, ) /* none: no cue yet */                                    \
    X(QString, lastMIDISongTitle, QStringLiteral("None"))                                                    \
    X(QString, lastMIDINote, QStringLiteral("None"))                                                         \
    X(QString, lastMIDIChannel, QStringLiteral("None"))                                                      \
    X(QString, lastMIDIVelocity, QStringLiteral("None"))                                                     \
    X(std::optional<QString>, lastError, ) /* none: no error */                                              \
    X(bool, isArmed, true)                                                                                   \
    X(QString, memoryLocationInput, QStringLiteral("1"))                                                     \
    X(std::optional<PairingSession>, pairingSession, )                                                       \
    X(QString, pairingExpiresAtText, QStringLiteral("Not enabled"))                                          \
    X(QString, pairingPayloadJSON, )                                                                         \
    X(std::vector<PairedDevice>, pairedDevices, )                                                            \
    X(std::optional<CachedSongLibrary>, cachedSongLibrary, )                                                 \
    X(std::vector<GlobalMidiCommand>, globalMidiCommands, )                                                  \
    X(QString, globalMidiCommandStatus, QStringLiteral("Global MIDI commands ready."))                       \
    X(RurireOutputSettings, outputSettings, )                                                                \
    X(LastTriggerStatus, lastTriggerStatus, LastTriggerStatus::empty())
