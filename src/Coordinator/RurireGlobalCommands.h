#pragma once

// The global commands' note mapping: the user's note for each transport command, edited in the Commands tab
// and kept in its store. Main thread.

#include "Coordinator/RurireCommandRecord.h"
#include "Coordinator/RurirePublished.h"
#include "Model/RurireModels.h"
#include "Model/StoreFiles.h"

#include <memory>
#include <vector>

class GlobalMidiCommandStore;

class RurireGlobalCommands
{
public:
    // What the mapping uses of the coordinator's; each outlives it.
    struct Uses
    {
        RurirePublished& published;
        RurireCommandRecord& record;
        RurireLogger& logger;
    };

    RurireGlobalCommands(Uses uses, std::unique_ptr<GlobalMidiCommandStore> store);
    ~RurireGlobalCommands();
    RurireGlobalCommands(const RurireGlobalCommands&) = delete;
    RurireGlobalCommands& operator=(const RurireGlobalCommands&) = delete;

    // The global commands as the file holds them, read while the coordinator is built.
    StoreLoad<std::vector<GlobalMidiCommand>> loadGlobalMidiCommands() const;

    // The user's note mapping of each transport command; an edit or a reset is saved at once.
    GlobalMidiCommand globalMidiCommand(GlobalCommandAction action) const;
    void updateGlobalMidiCommand(const GlobalMidiCommand& command);
    void resetGlobalMidiCommands();

private:
    std::vector<GlobalMidiCommand> orderedGlobalMidiCommands(
        const std::vector<GlobalMidiCommand>& commands) const;
    // Writes `commands` to the store; when that fails, "<couldNot>." shows in globalMidiCommandStatus and
    // lastError and the log says why. False then.
    bool save(const std::vector<GlobalMidiCommand>& commands, const QString& couldNot);

    Uses m_uses;
    std::unique_ptr<GlobalMidiCommandStore> m_store;
};
