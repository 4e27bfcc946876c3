#pragma once

#include "Model/PairedDeviceStore.h"

#include <QtGlobal>

#include <memory>
#include <thread>
#include <vector>

// Writes the paired devices through the store, either at once or on a thread of its own, so that a durable
// write (milliseconds of waiting for the disk) never holds up the main thread while a request may arrive.
// Whichever way they go, the list saved last on the main thread is the one the file ends with: a background
// save that has not begun when a later save is asked for is dropped. Used on the main thread.
class PairedDeviceSaver
{
public:
    explicit PairedDeviceSaver(PairedDeviceStore store);
    // Finishes a background save still waiting or running.
    ~PairedDeviceSaver();
    PairedDeviceSaver(const PairedDeviceSaver&) = delete;
    PairedDeviceSaver& operator=(const PairedDeviceSaver&) = delete;

    // Raises StoreError.
    void save(const std::vector<PairedDevice>& devices);
    // A failure is dropped: the next save writes the list again.
    void saveInBackground(std::vector<PairedDevice> devices);

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
    quint64 m_issued = 0;
    std::thread m_thread;
};
