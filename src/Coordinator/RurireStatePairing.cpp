/*
 * Runs device pairing and checks the tokens it hands out. Enabling opens a timed session with a
 * random code; pairDevice() matches a request against it, stores a hash of a fresh token and
 * returns the token itself, and authorize() later finds the device by hashing what a request
 * presents. The published session and device list are the shared state: the payload, expiry text
 * and saves are derived from them, so they are assigned first. Pairings and revocations are saved
 * at once, while last-seen times are gathered and written by a delayed tick.
 */
#include "Coordinator/RurireState.h"

#include "Coordinator/PairedDeviceSaver.h"
#include "Model/IsoDate.h"
#include "Model/PairedDeviceStore.h"
#include "Model/RandomSource.h"
#include "Model/StoreFiles.h"
#include "Model/TextRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <array>
#include <cmath>
#include <random>

namespace {

const QString rurireName = QStringLiteral("Tavi Rera Doruri");
const QString notEnabledText = QStringLiteral("Not enabled");
const QString unnamedDeviceName = QStringLiteral("Unnamed Tavi Device");

// The first argument that is not blank, trimmed.
std::optional<QString> firstNonEmptyDeviceId(std::initializer_list<std::optional<QString>> candidates)
{
    for (const std::optional<QString>& candidate : candidates) {
        if (std::optional<QString> id = rurire::trimmedOrNone(candidate))
            return id;
    }
    return std::nullopt;
}

// The list as the store would read it back: canonical order, whole-second dates.
std::vector<PairedDevice> asStored(std::vector<PairedDevice> devices)
{
    // Drops the fraction of a second: 12:00:05.900 becomes 12:00:05 UTC.
    const auto wholeSeconds = [](const QDateTime& date) {
        return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
    };
    for (PairedDevice& device : devices) {
        device.pairedAt = wholeSeconds(device.pairedAt);
        device.lastSeenAt = wholeSeconds(device.lastSeenAt);
    }
    return PairedDeviceStore::normalized(std::move(devices));
}

} // namespace

QString RurireState::pairingCode() const
{
    return pairingSession() ? pairingSession()->pairingCode : QString();
}

QString RurireState::currentPairingExpiresAtText() const
{
    if (!pairingSession())
        return notEnabledText;
    // Rounded to the nearest second and held at zero: 89.6 s left shows as 1:30, while 0.4 s left
    // or a time already past shows as 0:00.
    const double remaining = double(now().msecsTo(pairingSession()->expiresAt)) / 1000.0;
    const qint64 seconds = std::max<qint64>(qint64(std::round(remaining)), 0);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

// Uniform over 000000 to 999999: 32-bit draws at or above the last whole multiple of a million are drawn
// again. Only when the secure source fails does the system generator stand in.
QString RurireState::makePairingCode()
{
    constexpr quint64 codes = 1000000;
    // 2^32 holds 4294 whole millions, so the limit is 4294000000. Taking the 967296 draws from
    // there up as well would make codes 000000 to 967295 slightly more likely than the rest.
    constexpr quint64 limit = (quint64(1) << 32) / codes * codes;
    for (;;) {
        std::array<unsigned char, 4> bytes{};
        if (!m_randomSource->fill(bytes)) {
            std::uniform_int_distribution<int> distribution(0, int(codes) - 1);
            return QString::asprintf("%06d", distribution(*QRandomGenerator::system()));
        }
        // Widened before shifting, because a byte of 128 or more shifted by 24 would overflow an
        // int.
        const quint64 value
            = quint64(bytes[0]) | quint64(bytes[1]) << 8 | quint64(bytes[2]) << 16 | quint64(bytes[3]) << 24;
        if (value < limit)
            return QString::asprintf("%06d", int(value % codes));
    }
}

QString RurireState::makePairingPayloadJSON() const
{
    if (!pairingSession())
        return QString();
    const QJsonObject payload{
        {QStringLiteral("type"), QStringLiteral("taviRurirePairing")},
        {QStringLiteral("rurireName"), rurireName},
        {QStringLiteral("rurireUrl"), rurireURL()},
        {QStringLiteral("pairingCode"), pairingSession()->pairingCode},
        {QStringLiteral("pairingDeviceId"), pairingSession()->pairingDeviceId},
        {QStringLiteral("expiresAt"), rurire::iso8601::format(pairingSession()->expiresAt)},
    };
    // The phone's reader expects the usual escaped slash; in compact JSON a "/" can only be inside a string.
    QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    text.replace("/", "\\/");
    return QString::fromUtf8(text);
}

void RurireState::enablePairing()
{
    // The payload and the expiry text below are worked out from the published session, so it has
    // to be in place before them.
    m_published.assign<Field::pairingSession>(std::optional<PairingSession>(PairingSession{makePairingCode(),
        rurire::uuidText(QUuid::createUuid()), now().addSecs(PairingSession::lifetimeSeconds)}));
    m_pairingAttemptBudget.reset();
    m_published.assign<Field::pairingPayloadJSON>(makePairingPayloadJSON());
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
    static_assert(PairingSession::lifetimeSeconds % 60 == 0, "the log gives the lifetime in whole minutes");
    m_record.recordSuccess(QStringLiteral("Enable Pairing"), &RurireLogger::warning,
        QStringLiteral("Pairing enabled. Code expires in ")
            + QString::number(PairingSession::lifetimeSeconds / 60) + QStringLiteral(" minutes."));
}

void RurireState::closePairingSession()
{
    // With the session gone, currentPairingExpiresAtText() below gives the not-enabled text
    // instead of a countdown.
    m_published.assign<Field::pairingSession>(std::optional<PairingSession>());
    m_pairingAttemptBudget.reset();
    m_published.assign<Field::pairingPayloadJSON>(QString());
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
}

void RurireState::disablePairing()
{
    closePairingSession();
    m_published.assign<Field::lastCommand>(QStringLiteral("Disable Pairing"));
    m_logger.info(QStringLiteral("Pairing disabled."));
}

void RurireState::expirePairingIfNeeded()
{
    // The session ends at expiresAt itself, not after it. Since closing removes the session, later
    // calls return here and the warning is logged once per session.
    if (!pairingSession() || now() < pairingSession()->expiresAt)
        return;
    closePairingSession();
    m_logger.warning(QStringLiteral("Pairing expired."));
}

void RurireState::refreshPairingExpiresAtText()
{
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
}

// Hands the failure text back instead of reporting it, because callers differ: a lost last-seen
// time is logged and retried, a lost pairing or revocation goes on record as an error.
std::optional<QString> RurireState::savePairedDevices()
{
    m_isLastSeenSavePending = false; // the whole list is written, last-seen times included
    try {
        m_pairedDeviceSaver->save(pairedDevices());
    } catch (const StoreError& error) {
        return error.description();
    }
    return std::nullopt;
}

void RurireState::scheduleLastSeenSave()
{
    // Two flags let many requests share one write. The first request starts the timer; those that
    // come before it fires just mark the list as pending, and the tick writes the newest times for
    // all of them.
    m_isLastSeenSavePending = true;
    if (m_isLastSeenSaveTickScheduled)
        return;
    m_isLastSeenSaveTickScheduled = true;
    QTimer::singleShot(lastSeenSaveDelayMs, this, &RurireState::saveLastSeenInBackground);
}

void RurireState::saveLastSeenInBackground()
{
    m_isLastSeenSaveTickScheduled = false;
    // A full save made while the timer ran has already written these times and cleared the flag.
    if (!m_isLastSeenSavePending)
        return;
    // Cleared before the save is handed over, so a request arriving from now on marks the list
    // again and gets a tick of its own.
    m_isLastSeenSavePending = false;
    m_pairedDeviceSaver->saveInBackground(pairedDevices());
}

// Writes waiting last-seen times at once instead of leaving them to the tick.
void RurireState::savePendingLastSeen()
{
    if (!m_isLastSeenSavePending)
        return;
    if (const std::optional<QString> saveFailure = savePairedDevices())
        lastSeenSaveFailed(*saveFailure);
}

void RurireState::lastSeenSaveFailed(const QString& description)
{
    m_logger.error(QStringLiteral("Could not save paired devices: ") + description);
    // Only last-seen times are at stake: a tick of their own tries again, even when no request comes.
    scheduleLastSeenSave();
}

void RurireState::reportPairedDevicesSaveFailure(const QString& description)
{
    m_record.recordError(QStringLiteral("Could not save paired devices."), &RurireLogger::error,
        QStringLiteral("Could not save paired devices: ") + description);
}

// The code is required; the pairing device id is compared when the request gives one. Expiry is
// not looked at here, so pairDevice() calls expirePairingIfNeeded() first.
bool RurireState::matchesPairingSession(
    const std::optional<QString>& pairingCode, const std::optional<QString>& pairingDeviceId) const
{
    return pairingSession() && pairingCode && rurire::trimmed(*pairingCode) == pairingSession()->pairingCode
        && (!pairingDeviceId || rurire::trimmed(*pairingDeviceId) == pairingSession()->pairingDeviceId);
}

void RurireState::refusePairing()
{
    m_record.recordFailedCommand(QStringLiteral("Pair Device"),
        QStringLiteral("Invalid or expired pairing code."), &RurireLogger::warning,
        QStringLiteral("Invalid pairing attempt."));
}

std::optional<RurirePairResponse> RurireState::pairDevice(const QString& host,
    const std::optional<QString>& pairingCode, const std::optional<QString>& pairingDeviceId,
    const std::optional<QString>& deviceId, const std::optional<QString>& clientDeviceId,
    const std::optional<QString>& deviceName)
{
    expirePairingIfNeeded();
    // A host that has had its share of refusals is refused before its code is looked at, and no longer
    // counted: the right code from it no longer pairs, and it cannot spend the session's other refusals.
    if (!m_pairingAttemptBudget.allows(host)) {
        refusePairing();
        return std::nullopt;
    }
    if (!matchesPairingSession(pairingCode, pairingDeviceId)) {
        refusePairing();
        // Without an open session there is nothing to close, so such refusals are not counted.
        // When countRefusal() returns true the code is withdrawn for every host, not just this
        // one.
        if (pairingSession() && m_pairingAttemptBudget.countRefusal(host)) {
            closePairingSession();
            m_logger.warning(QStringLiteral("Pairing closed after too many invalid attempts."));
        }
        return std::nullopt;
    }

    // The plain token goes into the reply alone; the device list keeps its hash.
    const QString token = PairedDeviceStore::makeToken(*m_randomSource);
    const QString name = rurire::trimmedOrNone(deviceName).value_or(unnamedDeviceName);
    // clientDeviceId comes before deviceId, and blank ones are passed over; a request with neither
    // takes the id of the pairing session.
    const QString id
        = firstNonEmptyDeviceId({clientDeviceId, deviceId}).value_or(pairingSession()->pairingDeviceId);
    QString hash;
    try {
        hash = PairedDeviceStore::hashToken(token);
    } catch (const std::runtime_error& error) {
        m_logger.error(QStringLiteral("Could not pair device: ") + QString::fromUtf8(error.what()));
        // Not counted against the host, since its code was right; the session stays open for
        // another try.
        refusePairing();
        return std::nullopt;
    }
    const QDateTime pairedAt = now();

    // A device pairing again replaces its old entry, so its former token stops matching.
    std::vector<PairedDevice> devices;
    for (const PairedDevice& device : pairedDevices()) {
        if (device.deviceId != id && device.tokenHash != hash)
            devices.push_back(device);
    }
    devices.push_back({id, name, hash, pairedAt, pairedAt});
    // savePairedDevices() writes the published list, so the new device has to be in it by then.
    m_published.assign<Field::pairedDevices>(devices);

    const std::optional<QString> saveFailure = savePairedDevices();
    // Read back what the file holds; when it could not be written, keep the list as it would have read back,
    // so the new token works for this run.
    m_published.assign<Field::pairedDevices>(
        saveFailure ? asStored(pairedDevices()) : m_pairedDeviceStore->load().value);
    shareTokenHashesWithServer();
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
    m_published.assign<Field::isArmed>(true);
    m_record.recordSuccess(QStringLiteral("Pair Device"));
    // The pairing stands even when the save failed; the failure goes on record after the success,
    // as the later of the two.
    if (saveFailure)
        reportPairedDevicesSaveFailure(*saveFailure);
    m_logger.info(QStringLiteral("Device paired successfully: ") + name + QStringLiteral(". ")
        + QString::number(pairedDevices().size()) + QStringLiteral(" paired devices. Doruri armed."));
    return RurirePairResponse{true, token, rurireName, rurireURL()};
}

bool RurireState::authorize(const std::optional<QString>& token, const QString& path)
{
    if (token && !token->isEmpty()) {
        std::optional<QString> hash;
        try {
            hash = PairedDeviceStore::hashToken(*token);
        } catch (const std::runtime_error&) {
            // Without a hash no device can match.
        }
        for (std::size_t index = 0; index < pairedDevices().size(); ++index) {
            if (!hash || !PairedDeviceStore::hashesMatch(pairedDevices()[index].tokenHash, *hash))
                continue;
            // A changed copy is published rather than the list edited in place, so the new time
            // goes through assign() like other changes.
            std::vector<PairedDevice> devices = pairedDevices();
            devices[index].lastSeenAt = now();
            m_published.assign<Field::pairedDevices>(std::move(devices));
            scheduleLastSeenSave();
            return true;
        }
    }
    logUnauthorized(path);
    return false;
}

void RurireState::logUnauthorized(const QString& path)
{
    m_record.recordFailedCommand(QStringLiteral("Unauthorized Request"),
        QStringLiteral("This device is not paired with Tavi Rera Doruri."), &RurireLogger::warning,
        QStringLiteral("Unauthorized request blocked for ") + path + QStringLiteral("."));
}

void RurireState::revokeAllDevices()
{
    // Published empty before the save, so authorize() finds no device from here on even if the
    // file cannot be written.
    m_published.assign<Field::pairedDevices>(std::vector<PairedDevice>());
    shareTokenHashesWithServer();
    if (const std::optional<QString> saveFailure = savePairedDevices())
        reportPairedDevicesSaveFailure(*saveFailure);
    m_published.assign<Field::lastCommand>(QStringLiteral("Revoke All Devices"));
    m_logger.warning(QStringLiteral("All paired devices revoked."));
}
