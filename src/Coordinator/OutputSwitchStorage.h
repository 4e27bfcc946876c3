#pragma once

// Where the two output switches live between runs, and how they are derived from the single-output
// choice ("DAW mode") of earlier versions when none are stored.

#include "Coordinator/RurireSettings.h"
#include "Model/RurireModels.h"

#include <QString>

#include <optional>

class OutputSwitchStorage
{
public:
    // Data: the switches as compact JSON, {"midiEnabled":true,"proToolsEnabled":true}.
    static QString switchesKey() { return QStringLiteral("rurireOutputSettings"); }
    // Text, "proTools" or "midi"; read, never written.
    static QString legacyModeKey() { return QStringLiteral("selectedDAWMode"); }
    // Boolean true once switches were derived from a legacy mode text; written, never read.
    static QString migratedKey() { return QStringLiteral("rurireOutputSettingsMigratedFromDAWMode"); }

    explicit OutputSwitchStorage(RurireSettings& settings);

    // The text stored under "selectedDAWMode", if any.
    std::optional<QString> legacyMode() const;
    // Whether a data value, readable or not, is stored under "rurireOutputSettings".
    bool hasStoredSwitches() const;

    // The stored switches when they decode; nothing is written then. Otherwise the pair derived from
    // savedMode ("proTools": Pro Tools only, "midi": MIDI only, any other text or none: both), stored,
    // with the migration flag when a mode text decided it. Never raises: switches that could not be
    // written are derived the same way again on the next run.
    RurireOutputSettings load(const std::optional<QString>& savedMode);
    // Stores the switches. Raises SettingsWriteError when they could not be written.
    void save(const RurireOutputSettings& switches);

private:
    RurireSettings& m_settings;
};
