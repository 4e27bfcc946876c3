#pragma once

#include "ProTools/ProToolsClient.h"

// Answers every call at once with a fixed success, so the bridge runs without Pro Tools. Keeps no state:
// play after play and stop after play answer the same as ever.
class StubProToolsClient final : public ProToolsClient
{
public:
    ProToolsClientResult connect() noexcept override;
    ProToolsClientResult getHealth() noexcept override;
    ProToolsClientResult refreshStatus() noexcept override;
    ProToolsClientResult listMemoryLocations(const ProToolsJobCheck& check = {}) noexcept override;
    ProToolsClientResult cue(qint64 memoryLocation, const ProToolsJobCheck& check = {}) noexcept override;
    ProToolsClientResult play(const ProToolsJobCheck& check = {}) noexcept override;
    ProToolsClientResult stop(const ProToolsJobCheck& check = {}) noexcept override;
};
