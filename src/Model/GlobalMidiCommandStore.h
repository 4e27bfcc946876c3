#pragma once

#include "Model/RurireModels.h"
#include "Model/StoreFiles.h"

#include <QString>

#include <vector>

// Keeps the user's note mapping of the eight global commands in "global-midi-commands.json": a
// pretty-printed JSON array, one entry per action in action order. Every load reads the file again.
class GlobalMidiCommandStore
{
public:
    // The file in the data folder.
    GlobalMidiCommandStore();
    // An empty path means there is no data folder: loads give the defaults and saves raise.
    explicit GlobalMidiCommandStore(QString filePath, StoreFileFaults faults = {});

    const QString& filePath() const { return m_file.path(); }

    // All eight actions in action order; never fails. Missing actions get their default and every entry is
    // normalised; when that changed anything the result is saved (a failed save is ignored). A file that
    // exists but cannot be read or used is told as the problem; one that does not decode is first moved to
    // its backup, "global-midi-commands.json.bak" or the next free name, and one that stays where it is is
    // not written over (see StoreFile).
    StoreLoad<std::vector<GlobalMidiCommand>> loadCommands() const;

    // Writes the commands normalised, the first of each action in action order (missing actions are not
    // added). Raises StoreError, also when the file is held back.
    void saveCommands(const std::vector<GlobalMidiCommand>& commands) const;

    static std::vector<GlobalMidiCommand> defaultCommands();
    // The label and note name follow from the action and note; channel 0 becomes 1 and channels above 16
    // become 16, velocities above 127 become 127, durations below 1 ms become 100 ms.
    static GlobalMidiCommand normalized(GlobalMidiCommand command);

private:
    rurire::StoreFile m_file;
};
