/*
 * Stores key and value before any throw, so value() returns failed writes too.
 */
#include "support/InMemorySettings.h"

void InMemorySettings::setValue(const QString& key, const QVariant& value)
{
    m_writtenKeys << key;
    m_values.insert(key, value);
    if (writeFailure)
        throw SettingsWriteError(writeFailure->toStdString());
}
