#include "Coordinator/RurirePairing.h"

#include "Coordinator/PairedDeviceSaver.h"
#include "Model/IsoDate.h"
#include "Model/PairedDeviceStore.h"
#include "Model/RandomSource.h"
#include "Model/RurireProduct.h"
#include "Model/StoreFiles.h"
#include "Model/TextRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

using Field = RurirePublished::Field;

namespace {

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

// The list with `device` in it, in place of any device with its id or its token.
std::vector<PairedDevice> withDevice(std::vector<PairedDevice> devices, PairedDevice device)
{
    std::erase_if(devices, [&](const PairedDevice& other) {
        return other.deviceId == device.deviceId || other.tokenHash == device.tokenHash;
    });
    devices.push_back(std::move(device));
    return devices;
}

// The list as the store would read it back: canonical order, whole-second dates.
std::vector<PairedDevice> asStored(std::vector<PairedDevice> devices)
{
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

RurirePairing::RurirePairing(
    Uses uses, std::unique_ptr<PairedDeviceStore> store, std::shared_ptr<RandomSource> random)
    : m_published(uses.published)
    , m_record(uses.record)
    , m_logger(uses.logger)
    , m_clock(uses.clock)
    , m_steadyClock(std::move(uses.steadyClock))
    , m_context(uses.context)
    , m_rurireURL(std::move(uses.rurireURL))
    , m_localIPAddress(std::move(uses.localIPAddress))
    , m_devicesChanged(std::move(uses.devicesChanged))
    , m_store(std::move(store))
    , m_saver(std::make_unique<PairedDeviceSaver>(
          *m_store, m_context, [this](const QString& description) { lastSeenSaveFailed(description); }))
    , m_random(std::move(random))
{
}

RurirePairing::~RurirePairing() = default;

StoreLoad<std::vector<PairedDevice>> RurirePairing::loadPairedDevices()
{
    StoreLoad<std::vector<PairedDevice>> loaded = m_store->load();
    m_areDevicesUnread = loaded.unread;
    return loaded;
}

std::optional<QString> RurirePairing::readUnreadDevices()
{
    if (!m_areDevicesUnread)
        return std::nullopt;
    StoreLoad<std::vector<PairedDevice>> stored = m_store->load();
    if (stored.unread)
        return stored.problem->description();
    m_areDevicesUnread = false;
    if (stored.problem)
        reportPairedDevicesReadFailure(stored.problem->description());
    // The devices paired since could not be saved over the unread file; they go with the file's now.
    const std::vector<PairedDevice> pairedSince = m_published.pairedDevices();
    std::vector<PairedDevice> devices = std::move(stored.value);
    for (const PairedDevice& device : pairedSince)
        devices = withDevice(std::move(devices), device);
    m_published.assign<Field::pairedDevices>(asStored(std::move(devices)));
    m_devicesChanged();
    if (!pairedSince.empty())
        scheduleLastSeenSave();
    return std::nullopt;
}

QString RurirePairing::pairingCode() const
{
    return m_published.pairingSession() ? m_published.pairingSession()->pairingCode : QString();
}

QString RurirePairing::currentPairingExpiresAtText() const
{
    if (!m_published.pairingSession())
        return notEnabledText;
    const double remaining = std::chrono::duration<double>(m_sessionEnds - m_steadyClock()).count();
    const qint64 seconds = std::max<qint64>(qint64(std::round(remaining)), 0);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

// Uniform over 000000 to 999999: 32-bit draws at or above the last whole multiple of a million are drawn
// again. Only when the secure source fails does the system generator stand in.
QString RurirePairing::makePairingCode()
{
    constexpr quint64 codes = 1000000;
    constexpr quint64 limit = (quint64(1) << 32) / codes * codes;
    for (;;) {
        std::array<unsigned char, 4> bytes{};
        if (!m_random->fill(bytes)) {
            std::uniform_int_distribution<int> distribution(0, int(codes) - 1);
            return QString::asprintf("%06d", distribution(*QRandomGenerator::system()));
        }
        const quint64 value
            = quint64(bytes[0]) | quint64(bytes[1]) << 8 | quint64(bytes[2]) << 16 | quint64(bytes[3]) << 24;
        if (value < limit)
            return QString::asprintf("%06d", int(value % codes));
    }
}

QString RurirePairing::makePairingPayloadJSON() const
{
    if (!m_published.pairingSession())
        return QString();
    const QJsonObject payload{
        {QStringLiteral("type"), QStringLiteral("taviRurirePairing")},
        {QStringLiteral("rurireName"), rurire::productName()},
        {QStringLiteral("rurireUrl"), m_rurireURL()},
        {QStringLiteral("pairingCode"), m_published.pairingSession()->pairingCode},
        {QStringLiteral("pairingDeviceId"), m_published.pairingSession()->pairingDeviceId},
        {QStringLiteral("expiresAt"), rurire::iso8601::format(m_published.pairingSession()->expiresAt)},
    };
    // The phone's reader expects the usual escaped slash; in compact JSON a "/" can only be inside a string.
    QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    text.replace("/", "\\/");
    return QString::fromUtf8(text);
}

void RurirePairing::enablePairing()
{
    refreshLocalIPAddress();
    m_sessionEnds = m_steadyClock() + std::chrono::seconds(PairingSession::lifetimeSeconds);
    m_published.assign<Field::pairingSession>(std::optional<PairingSession>(PairingSession{makePairingCode(),
        rurire::uuidText(QUuid::createUuid()), now().addSecs(PairingSession::lifetimeSeconds)}));
    m_attemptBudget.reset();
    m_published.assign<Field::pairingPayloadJSON>(makePairingPayloadJSON());
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
    static_assert(PairingSession::lifetimeSeconds % 60 == 0, "the log gives the lifetime in whole minutes");
    m_record.recordSuccess(QStringLiteral("Enable Pairing"), &RurireLogger::warning,
        QStringLiteral("Pairing enabled. Code expires in ")
            + QString::number(PairingSession::lifetimeSeconds / 60) + QStringLiteral(" minutes."));
}

void RurirePairing::closePairingSession()
{
    m_published.assign<Field::pairingSession>(std::optional<PairingSession>());
    m_attemptBudget.reset();
    m_published.assign<Field::pairingPayloadJSON>(QString());
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
}

void RurirePairing::disablePairing()
{
    closePairingSession();
    m_published.assign<Field::lastCommand>(QStringLiteral("Disable Pairing"));
    m_logger.info(QStringLiteral("Pairing disabled."));
}

void RurirePairing::expirePairingIfNeeded()
{
    if (!m_published.pairingSession() || m_steadyClock() < m_sessionEnds)
        return;
    closePairingSession();
    m_logger.warning(QStringLiteral("Pairing expired."));
}

QString RurirePairing::lookUpLocalIPAddress() const
{
    return m_localIPAddress().value_or(QStringLiteral("Unavailable"));
}

void RurirePairing::refreshLocalIPAddress()
{
    const QString address = lookUpLocalIPAddress();
    if (address == m_published.localIPAddress())
        return;
    m_published.assign<Field::localIPAddress>(address);
    m_logger.info(QStringLiteral("Local Mac IP address: ") + address);
    if (isPairingEnabled())
        m_published.assign<Field::pairingPayloadJSON>(makePairingPayloadJSON());
}

std::optional<QString> RurirePairing::tokenHashHeardLast() const
{
    const std::vector<PairedDevice>& devices = m_published.pairedDevices();
    const bool paired = m_tokenHashHeardLast
        && std::any_of(devices.begin(), devices.end(),
            [this](const PairedDevice& device) { return device.tokenHash == *m_tokenHashHeardLast; });
    return paired ? m_tokenHashHeardLast : std::nullopt;
}

void RurirePairing::refreshPairingExpiresAtText()
{
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
}

std::optional<QString> RurirePairing::savePairedDevices(rurire::StoreSave kind)
{
    m_isLastSeenSavePending = false; // the whole list is written, last-seen times included
    try {
        m_saver->save(m_published.pairedDevices(), kind);
    } catch (const StoreError& error) {
        return error.description();
    }
    return std::nullopt;
}

void RurirePairing::scheduleLastSeenSave()
{
    m_isLastSeenSavePending = true;
    if (m_isLastSeenSaveTickScheduled)
        return;
    m_isLastSeenSaveTickScheduled = true;
    QTimer::singleShot(lastSeenSaveDelayMs, m_context, [this] { saveLastSeenInBackground(); });
}

void RurirePairing::saveLastSeenInBackground()
{
    m_isLastSeenSaveTickScheduled = false;
    if (!m_isLastSeenSavePending)
        return;
    m_isLastSeenSavePending = false;
    // A save would be refused while the file cannot be read; its devices are read first once it can.
    if (const std::optional<QString> readFailure = readUnreadDevices()) {
        lastSeenSaveFailed(*readFailure);
        return;
    }
    m_saver->saveInBackground(m_published.pairedDevices());
}

void RurirePairing::savePendingLastSeen()
{
    if (!m_isLastSeenSavePending)
        return;
    readUnreadDevices(); // while the file still cannot be read, the save below is refused and says why
    if (const std::optional<QString> saveFailure = savePairedDevices())
        lastSeenSaveFailed(*saveFailure);
}

void RurirePairing::lastSeenSaveFailed(const QString& description)
{
    m_logger.error(QStringLiteral("Could not save paired devices: ") + description);
    // Only last-seen times are at stake: a tick of their own tries again, even when no request comes.
    scheduleLastSeenSave();
}

void RurirePairing::reportPairedDevicesSaveFailure(const QString& description)
{
    m_record.recordError(QStringLiteral("Could not save paired devices."), &RurireLogger::error,
        QStringLiteral("Could not save paired devices: ") + description);
}

void RurirePairing::reportPairedDevicesReadFailure(const QString& description)
{
    m_record.recordError(QStringLiteral("Could not read paired devices."), &RurireLogger::error,
        QStringLiteral("Could not read paired devices: ") + description);
}

bool RurirePairing::matchesPairingSession(
    const std::optional<QString>& pairingCode, const std::optional<QString>& pairingDeviceId) const
{
    return m_published.pairingSession() && pairingCode
        && rurire::trimmed(*pairingCode) == m_published.pairingSession()->pairingCode
        && (!pairingDeviceId
            || rurire::trimmed(*pairingDeviceId) == m_published.pairingSession()->pairingDeviceId);
}

void RurirePairing::refusePairing()
{
    m_record.recordFailedCommand(QStringLiteral("Pair Device"),
        QStringLiteral("Invalid or expired pairing code."), &RurireLogger::warning,
        QStringLiteral("Invalid pairing attempt."));
}

std::optional<RurirePairResponse> RurirePairing::pairDevice(const QString& host,
    const std::optional<QString>& pairingCode, const std::optional<QString>& pairingDeviceId,
    const std::optional<QString>& deviceId, const std::optional<QString>& clientDeviceId,
    const std::optional<QString>& deviceName)
{
    expirePairingIfNeeded();
    // A host that has had its share of refusals is refused before its code is looked at, and no longer
    // counted: the right code from it no longer pairs, and it cannot spend the session's other refusals.
    if (!m_attemptBudget.allows(host)) {
        refusePairing();
        return std::nullopt;
    }
    if (!matchesPairingSession(pairingCode, pairingDeviceId)) {
        refusePairing();
        if (m_published.pairingSession() && m_attemptBudget.countRefusal(host)) {
            closePairingSession();
            m_logger.warning(QStringLiteral("Pairing closed after too many invalid attempts."));
        }
        return std::nullopt;
    }

    const QString token = PairedDeviceStore::makeToken(*m_random);
    const QString name = rurire::trimmedOrNone(deviceName).value_or(unnamedDeviceName);
    const QString id = firstNonEmptyDeviceId({clientDeviceId, deviceId})
                           .value_or(m_published.pairingSession()->pairingDeviceId);
    QString hash;
    try {
        hash = PairedDeviceStore::hashToken(token);
    } catch (const std::runtime_error& error) {
        m_logger.error(QStringLiteral("Could not pair device: ") + QString::fromUtf8(error.what()));
        refusePairing();
        return std::nullopt;
    }
    const QDateTime pairedAt = now();

    // The new device joins the file's; while they cannot be read, the save below refuses to replace them.
    const std::optional<QString> readFailure = readUnreadDevices();
    const PairedDevice device{
        .deviceId = id, .deviceName = name, .tokenHash = hash, .pairedAt = pairedAt, .lastSeenAt = pairedAt};
    m_published.assign<Field::pairedDevices>(withDevice(m_published.pairedDevices(), device));

    const std::optional<QString> saveFailure = savePairedDevices();
    // Read back what the file holds. When it could not be written or read back, keep the list as it would
    // have read back, so the new token works for this run.
    std::optional<QString> readBackFailure;
    if (!saveFailure) {
        StoreLoad<std::vector<PairedDevice>> stored = m_store->load();
        if (stored.problem)
            readBackFailure = stored.problem->description();
        else
            m_published.assign<Field::pairedDevices>(std::move(stored.value));
    }
    if (saveFailure || readBackFailure)
        m_published.assign<Field::pairedDevices>(asStored(m_published.pairedDevices()));
    m_devicesChanged();
    m_published.assign<Field::pairingExpiresAtText>(currentPairingExpiresAtText());
    m_published.assign<Field::isArmed>(true);
    m_record.recordSuccess(QStringLiteral("Pair Device"));
    if (readFailure)
        reportPairedDevicesReadFailure(*readFailure);
    if (saveFailure)
        reportPairedDevicesSaveFailure(*saveFailure);
    m_tokenHashHeardLast = hash;
    if (readBackFailure)
        reportPairedDevicesReadFailure(*readBackFailure);
    m_logger.info(QStringLiteral("Device paired successfully: ") + name + QStringLiteral(". ")
        + QString::number(m_published.pairedDevices().size())
        + QStringLiteral(" paired devices. Doruri armed."));
    refreshLocalIPAddress();
    return RurirePairResponse{
        .ok = true, .token = token, .rurireName = rurire::productName(), .rurireUrl = m_rurireURL()};
}

bool RurirePairing::authorize(const std::optional<QString>& token, const QString& path)
{
    bool authorized = false;
    std::optional<QString> readFailure;
    if (token && !token->isEmpty()) {
        // A file that could not be read is read at the first request that shows a token: an error that
        // passes unpairs nobody.
        readFailure = readUnreadDevices();
        std::optional<QString> hash;
        try {
            hash = PairedDeviceStore::hashToken(*token);
        } catch (const std::runtime_error&) {
            // Without a hash no device can match.
        }
        for (std::size_t index = 0; hash && index < m_published.pairedDevices().size(); ++index) {
            if (!PairedDeviceStore::hashesMatch(m_published.pairedDevices()[index].tokenHash, *hash))
                continue;
            std::vector<PairedDevice> devices = m_published.pairedDevices();
            devices[index].lastSeenAt = now();
            m_tokenHashHeardLast = devices[index].tokenHash;
            m_published.assign<Field::pairedDevices>(std::move(devices));
            scheduleLastSeenSave();
            authorized = true;
            break;
        }
    }
    if (!authorized)
        logUnauthorized(path);
    // After the refusal, so that lastError tells why the token was not known.
    if (readFailure)
        reportPairedDevicesReadFailure(*readFailure);
    return authorized;
}

void RurirePairing::logUnauthorized(const QString& path)
{
    m_record.recordFailedCommand(QStringLiteral("Unauthorized Request"),
        QStringLiteral("This device is not paired with Tavi Rera Doruri."), &RurireLogger::warning,
        QStringLiteral("Unauthorized request blocked for ") + path + QStringLiteral("."));
}

void RurirePairing::revokeAllDevices()
{
    // No device stays, whatever a file that could not be read holds: it is replaced, not read.
    m_areDevicesUnread = false;
    m_published.assign<Field::pairedDevices>(std::vector<PairedDevice>());
    m_tokenHashHeardLast.reset();
    m_devicesChanged();
    if (const std::optional<QString> saveFailure = savePairedDevices(rurire::StoreSave::replace))
        reportPairedDevicesSaveFailure(*saveFailure);
    m_published.assign<Field::lastCommand>(QStringLiteral("Revoke All Devices"));
    m_logger.warning(QStringLiteral("All paired devices revoked."));
}
