#pragma once

// Pairing: the open session with its code, its life, its refusal budget and its payload, the local address
// that the payload and the pair reply carry, and the paired devices with their saving (the last-seen times
// soon after, off the main thread). Writes the published fields through the coordinator's RurirePublished.
// Main thread; one background save thread of its own.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Model/PairingAttemptBudget.h"
#include "Model/RurireMessages.h"
#include "Model/StoreFiles.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PairedDeviceSaver;
class PairedDeviceStore;
class RandomSource;

class RurirePairing
{
public:
    // How long an authorised request's new last-seen time may wait before it is saved.
    static constexpr int lastSeenSaveDelayMs = 2000;

    // What the pairing part uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
        const std::function<QDateTime()>& clock;
        std::function<std::chrono::steady_clock::time_point()> steadyClock; // counts the session's life
        QObject* context; // the saver's reports and the last-seen timer run on its thread
        std::function<QString()> rurireURL; // the address the phone reaches the bridge at
        std::function<std::optional<QString>()> localIPAddress; // the lookup; none when it finds no address
        std::function<void()> devicesChanged; // after every change of the paired devices' tokens
    };

    RurirePairing(Uses uses, std::unique_ptr<PairedDeviceStore> store, std::shared_ptr<RandomSource> random);
    ~RurirePairing();
    RurirePairing(const RurirePairing&) = delete;
    RurirePairing& operator=(const RurirePairing&) = delete;

    // The paired devices as the file holds them, read while the coordinator is built. A file that could not
    // be read is read again by the next request that needs the devices (authorising or pairing a phone).
    StoreLoad<std::vector<PairedDevice>> loadPairedDevices();

    // From the window.
    bool isPairingEnabled() const { return m_published.pairingSession().has_value(); }
    QString pairingCode() const; // empty while no session is open
    QString currentPairingExpiresAtText() const;
    void enablePairing();
    void disablePairing();
    void expirePairingIfNeeded();
    // The window's once-a-second tick stores the countdown.
    void refreshPairingExpiresAtText();
    void revokeAllDevices();

    // The local address as the lookup finds it now; "Unavailable" when it finds none.
    QString lookUpLocalIPAddress() const;
    // Looks the local address up again and publishes a new one, which an open session's payload then
    // carries. Pairing is where a stale address cannot do: enabling it and each pair reply look it up, and
    // the pairing panel asks every few seconds while it shows; nothing else does.
    void refreshLocalIPAddress();

    // The token hash of the paired device heard last in this run (paired, or authorised), while it is still
    // paired; none when no device has been heard since the start. The order of hearing is this run's own,
    // so a device seen while the clock was wrong cannot stay the latest.
    std::optional<QString> tokenHashHeardLast() const;

    // From the phone. `host` is the host the request came from, as rurire::connectionHostOf gives it: its
    // refused attempts are counted against it. A refused pairing gives no value.
    std::optional<RurirePairResponse> pairDevice(const QString& host,
        const std::optional<QString>& pairingCode, const std::optional<QString>& pairingDeviceId,
        const std::optional<QString>& deviceId, const std::optional<QString>& clientDeviceId,
        const std::optional<QString>& deviceName);
    // Whether the token belongs to a paired device; a refusal is logged and recorded against `path`.
    bool authorize(const std::optional<QString>& token, const QString& path);

    // Saves last-seen times not yet saved, at once; when the server stops.
    void savePendingLastSeen();

private:
    using SteadyClock = std::chrono::steady_clock;

    QDateTime now() const { return m_clock(); }
    QString makePairingCode();
    QString makePairingPayloadJSON() const;
    void closePairingSession();
    bool matchesPairingSession(
        const std::optional<QString>& pairingCode, const std::optional<QString>& pairingDeviceId) const;
    void refusePairing();
    void logUnauthorized(const QString& path);
    // Saves pairedDevices; the failure's description when the save failed.
    std::optional<QString> savePairedDevices(rurire::StoreSave kind = rurire::StoreSave::update);
    // Reads the file again if it could not be read before, and adds its devices to those paired since.
    // Gives why while it still cannot be read; a file that reads but cannot be used is reported here.
    std::optional<QString> readUnreadDevices();
    // Saves a device's new last-seen time soon after, at most once per lastSeenSaveDelayMs and off the main
    // thread, and at the latest when the server stops or the coordinator goes: a durable write on every
    // authorised request would cost each trigger milliseconds.
    void scheduleLastSeenSave();
    void saveLastSeenInBackground();
    // A last-seen save that failed, in the background or at shutdown: logged, and tried again a tick later.
    void lastSeenSaveFailed(const QString& description);
    // A lost save, or a list that could not be read, must not look like a success: it is logged and left in
    // lastError.
    void reportPairedDevicesSaveFailure(const QString& description);
    void reportPairedDevicesReadFailure(const QString& description);

    RurirePublished& m_published;
    RurireCommandRecord& m_record;
    RurireLogger& m_logger;
    const std::function<QDateTime()>& m_clock;
    std::function<SteadyClock::time_point()> m_steadyClock;
    QObject* m_context;
    std::function<QString()> m_rurireURL;
    std::function<std::optional<QString>()> m_localIPAddress;
    std::function<void()> m_devicesChanged;
    std::unique_ptr<PairedDeviceStore> m_store;
    std::unique_ptr<PairedDeviceSaver> m_saver;
    std::shared_ptr<RandomSource> m_random;
    PairingAttemptBudget m_attemptBudget; // of the open session
    // When the open session ends. The wall-clock expiry is only carried in the payload: a clock stepped while
    // the code shows (an NTP correction on joining the venue's network) must neither close nor prolong it.
    SteadyClock::time_point m_sessionEnds;
    std::optional<QString> m_tokenHashHeardLast;
    // The file could not be read: pairedDevices holds only the devices paired since, and the file's wait.
    bool m_areDevicesUnread = false;
    bool m_isLastSeenSavePending = false; // last-seen times in memory that the file lacks
    bool m_isLastSeenSaveTickScheduled = false;
};
