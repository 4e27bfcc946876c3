/*
 * Keeps both output switches in the settings as one JSON value. load decodes that value or else
 * derives the switches from the mode text its caller passes in, and swallows a write error; save
 * overwrites the value and lets the error through.
 */
#include "Coordinator/OutputSwitchStorage.h"

#include "Model/Json.h"

namespace {

QByteArray encoded(const RurireOutputSettings& switches)
{
    return rurire::json::compact(rurire::json::encode(switches));
}

} // namespace

OutputSwitchStorage::OutputSwitchStorage(RurireSettings& settings)
    : m_settings(settings)
{
}

std::optional<QString> OutputSwitchStorage::legacyMode() const
{
    return m_settings.string(legacyModeKey());
}

bool OutputSwitchStorage::hasStoredSwitches() const
{
    return m_settings.data(switchesKey()).has_value();
}

RurireOutputSettings OutputSwitchStorage::load(const std::optional<QString>& savedMode)
{
    // A stored value that does not decode falls through and is replaced below by the derived pair.
    if (const std::optional<QByteArray> stored = m_settings.data(switchesKey())) {
        if (const auto switches = rurire::json::decodeBytes<RurireOutputSettings>(*stored))
            return *switches;
    }

    // Starts with both on and turns one off: "midi" leaves proToolsEnabled false and midiEnabled
    // true. A missing mode equals neither text, so both stay on.
    RurireOutputSettings switches{.proToolsEnabled = true, .midiEnabled = true};
    if (savedMode == QLatin1String("proTools"))
        switches.midiEnabled = false;
    else if (savedMode == QLatin1String("midi"))
        switches.proToolsEnabled = false;

    // A failed write loses nothing: the same stored values lead to the same switches next time.
    const auto storeQuietly = [this](const QString& key, const QVariant& value) {
        try {
            m_settings.setValue(key, value);
        } catch (const SettingsWriteError&) {
        }
    };
    // Each write has its own try, so a flag that cannot be written does not keep the switches from
    // being stored.
    if (savedMode)
        storeQuietly(migratedKey(), true);
    storeQuietly(switchesKey(), encoded(switches));
    return switches;
}

void OutputSwitchStorage::save(const RurireOutputSettings& switches)
{
    m_settings.setValue(switchesKey(), encoded(switches));
}
