#pragma once

// A copy of every published field of the coordinator, taken on the main thread, so that a test can say
// which fields an operation changed and whether the views were told.

#include "Coordinator/RurireState.h"
#include "Model/PairedDevice.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct PublishedFields
{
    QString localIPAddress;
    QString httpServerStatus;
    DAWMode selectedDAWMode = DAWMode::proTools;
    QString proToolsStatus;
    MidiRunState midiStatus = MidiRunState::inactive;
    QString currentSessionName;
    QString currentSessionPath;
    QString playbackStatus;
    QString lastCommand;
    QString lastMemoryLocation;
    QString lastMIDISongTitle;
    QString lastMIDINote;
    QString lastMIDIChannel;
    QString lastMIDIVelocity;
    std::optional<QString> lastError;
    bool isArmed = false;
    QString memoryLocationInput;
    std::optional<PairingSession> pairingSession;
    QString pairingExpiresAtText;
    QString pairingPayloadJSON;
    std::vector<PairedDevice> pairedDevices;
    std::optional<CachedSongLibrary> cachedSongLibrary;
    std::vector<GlobalMidiCommand> globalMidiCommands;
    QString globalMidiCommandStatus;
    RurireOutputSettings outputSettings;
    LastTriggerStatus lastTriggerStatus;

    static PublishedFields of(const RurireState& state);
    // The names of the fields that differ, in declaration order.
    static QStringList changed(const PublishedFields& before, const PublishedFields& after);
    // The names of the fields a notification names, in declaration order.
    static QStringList names(RurireState::Fields fields);
    bool operator==(const PublishedFields&) const = default;
};
