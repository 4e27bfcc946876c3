#pragma once

// What the window's lifecycle does to the bridge: start the server, connect the outputs, stop both, and
// the two timer ticks. The window calls these on the main thread; tests replace them with a recorder.

class RurireState;

class RurireWindowServices
{
public:
    virtual ~RurireWindowServices() = default;

    virtual void startHTTPServer() = 0;
    virtual void connect() = 0;
    virtual void stopHTTPServer() = 0;
    virtual void stopMidiRurire() = 0;
    // Ends a lapsed pairing session, then rewrites the countdown text.
    virtual void pairingTick() = 0;
    virtual void statusTick() = 0;
};

// The services of the coordinator itself.
class RurireStateServices final : public RurireWindowServices
{
public:
    explicit RurireStateServices(RurireState& state)
        : m_state(state)
    {
    }

    void startHTTPServer() override;
    void connect() override;
    void stopHTTPServer() override;
    void stopMidiRurire() override;
    void pairingTick() override;
    void statusTick() override;

private:
    RurireState& m_state;
};
