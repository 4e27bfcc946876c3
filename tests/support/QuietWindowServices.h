#pragma once

// Window services that do nothing: the window under test starts no server, connects nothing and never
// ticks. Main thread.

#include "UI/Shell/RurireWindowServices.h"

class QuietWindowServices final : public RurireWindowServices
{
public:
    void startHTTPServer() override { }
    void connect() override { }
    void stopHTTPServer() override { }
    void stopMidiRurire() override { }
    void pairingTick() override { }
    void statusTick() override { }
};
