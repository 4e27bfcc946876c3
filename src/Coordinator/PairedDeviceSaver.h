#pragma once

#include "Model/PairedDeviceStore.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Writes the paired devices through the store, either at once or on a thread of its own, so that a durable
// write (milliseconds of waiting for the disk) never holds up the main thread while a request may arrive.
// Whichever way they go, the list saved last on the main thread is the one the file ends with: a background
// save that has not begun when a later save is asked for is dropped. Used on the main thread, which also
// hears of a background save that failed.
class PairedDeviceSaver
{
public:
    // Runs on `context`'s thread, while `context` exists, with the failure's description.
    using FailureReport = std::function<void(const QString& description)>;

    // `context` must outlive the saver.
    PairedDeviceSaver(PairedDeviceStore store, QObject* context, FailureReport backgroundSaveFailed);
    // Finishes a background save still waiting or running.
    ~PairedDeviceSaver();
    PairedDeviceSaver(const PairedDeviceSaver&) = delete;
    PairedDeviceSaver& operator=(const PairedDeviceSaver&) = delete;

    // Raises StoreError.
    void save(const std::vector<PairedDevice>& devices, rurire::StoreSave kind = rurire::StoreSave::update);
    // A failure is reported through `backgroundSaveFailed`; a save dropped for a later one reports nothing.
    void saveInBackground(std::vector<PairedDevice> devices);

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
    quint64 m_issued = 0;
    std::thread m_thread;
};
