#include "Coordinator/RurireSettings.h"

#include "Model/RurireProduct.h"

#include <QMetaType>
#include <QSettings>

#include <memory>

namespace {

template <typename T> std::optional<T> valueOfType(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

std::optional<QString> RurireSettings::string(const QString& key) const
{
    return valueOfType<QString>(value(key));
}

std::optional<QByteArray> RurireSettings::data(const QString& key) const
{
    return valueOfType<QByteArray>(value(key));
}

// Every call works on a fresh QSettings, since a QSettings object keeps reporting its first error for the
// rest of its life. The objects share Qt's cache of the file (changes that failed to reach the file
// included), so this costs little.
namespace {

std::unique_ptr<QSettings> openSettings(const std::optional<QString>& iniFilePath)
{
    if (iniFilePath)
        return std::make_unique<QSettings>(*iniFilePath, QSettings::IniFormat);
#ifdef Q_OS_DARWIN
    // macOS names the preferences after a reverse-DNS domain; left to itself Qt would guess one from the
    // organisation's name.
    const QString organisation = QStringLiteral(RURIRE_ORGANIZATION_DOMAIN);
#else
    const QString organisation = QStringLiteral("Tavi");
#endif
    return std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, organisation, rurire::productName());
}

} // namespace

QSettingsRurireSettings::QSettingsRurireSettings() = default;

QSettingsRurireSettings::QSettingsRurireSettings(const QString& iniFilePath)
    : m_iniFilePath(iniFilePath)
{
}

QVariant QSettingsRurireSettings::value(const QString& key) const
{
    return openSettings(m_iniFilePath)->value(key);
}

void QSettingsRurireSettings::setValue(const QString& key, const QVariant& value)
{
    const std::unique_ptr<QSettings> settings = openSettings(m_iniFilePath);
    settings->setValue(key, value);
    settings->sync();
    switch (settings->status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw SettingsWriteError(QStringLiteral("The settings file %1 could not be written.")
                                     .arg(settings->fileName())
                                     .toStdString());
    case QSettings::FormatError:
        throw SettingsWriteError(QStringLiteral("The settings file %1 is not in a readable format.")
                                     .arg(settings->fileName())
                                     .toStdString());
    }
}
