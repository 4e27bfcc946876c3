#pragma once

#include "Coordinator/RurireSettings.h"

#include <QMap>
#include <QStringList>

#include <optional>

// Settings held in memory. Like QSettings, a write that fails still holds for the run.
class InMemorySettings final : public RurireSettings
{
public:
    // When set, every write raises SettingsWriteError with this text.
    std::optional<QString> writeFailure;

    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override;

    // Every key written, in order, failed writes included.
    const QStringList& writtenKeys() const { return m_writtenKeys; }

private:
    QMap<QString, QVariant> m_values;
    QStringList m_writtenKeys;
};
