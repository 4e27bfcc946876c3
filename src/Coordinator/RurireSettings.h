#pragma once

// The user's preferences, kept between runs: a small key-value store (the bridge's "user defaults").

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

// A value that could not be written to permanent storage. what() says why.
class SettingsWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class RurireSettings
{
public:
    virtual ~RurireSettings() = default;

    // The stored value; an invalid QVariant when the key holds nothing.
    virtual QVariant value(const QString& key) const = 0;
    // Stores the value and writes it to permanent storage before returning. Raises SettingsWriteError
    // when the write failed; the value then still holds for this run and goes to permanent storage with
    // the next write that succeeds.
    virtual void setValue(const QString& key, const QVariant& value) = 0;

    // A text value; none when the key holds nothing or a value of another type.
    std::optional<QString> string(const QString& key) const;
    // A data (bytes) value; none when the key holds nothing or a value of another type, text included.
    std::optional<QByteArray> data(const QString& key) const;
};

// The settings of the organisation "Tavi", application "Tavi Rera Doruri", in the platform's own place
// (on Linux ~/.config/Tavi/Tavi Rera Doruri.conf; on macOS the preferences "com.tavi.Tavi Rera Doruri",
// under the organisation's domain), or in a given INI file.
class QSettingsRurireSettings final : public RurireSettings
{
public:
    QSettingsRurireSettings();
    explicit QSettingsRurireSettings(const QString& iniFilePath);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;

private:
    std::optional<QString> m_iniFilePath;
};
