/*
 * Keeps one MIDI command per global action in a JSON file and repairs what it reads. Loading walks
 * the defaults, takes the first stored command for each action in normalized form, and writes the
 * result back when it differs from what was stored. Saving normalizes too, then puts the commands
 * in action order, so both paths apply the same limits.
 */
#include "Model/GlobalMidiCommandStore.h"

#include "Model/DataFolder.h"
#include "Model/TextRules.h"

#include <algorithm>

namespace {

constexpr qint64 defaultDurationMs = 100;

// The first command of each action, in action order.
std::vector<GlobalMidiCommand> ordered(const std::vector<GlobalMidiCommand>& commands)
{
    // Later duplicates of an action are dropped, and an action without a command is skipped, not
    // filled in; only loadCommands() adds defaults.
    std::vector<GlobalMidiCommand> result;
    for (GlobalCommandAction action : rurire::valuesOf(rurire::globalCommandActionRows)) {
        const auto first = std::find_if(commands.begin(), commands.end(),
            [&](const GlobalMidiCommand& command) { return command.action == action; });
        if (first != commands.end())
            result.push_back(*first);
    }
    return result;
}

} // namespace

GlobalMidiCommandStore::GlobalMidiCommandStore()
    : GlobalMidiCommandStore(rurire::defaultDataFile(QStringLiteral("global-midi-commands.json")))
{
}

GlobalMidiCommandStore::GlobalMidiCommandStore(QString filePath, StoreFileFaults faults)
    : m_file(std::move(filePath), std::move(faults))
{
}

StoreLoad<std::vector<GlobalMidiCommand>> GlobalMidiCommandStore::loadCommands() const
{
    // One bad entry makes the whole file unusable; the load keeps the user's old mapping as the backup
    // before the defaults replace it.
    StoreLoad<std::optional<std::vector<GlobalMidiCommand>>> loaded
        = m_file.loadJson<std::vector<GlobalMidiCommand>>();
    // When no value was loaded the list is empty, so each action below falls back to its default.
    const std::vector<GlobalMidiCommand> stored = loaded.value.value_or(std::vector<GlobalMidiCommand>());

    std::vector<GlobalMidiCommand> result;
    for (const GlobalMidiCommand& fallback : defaultCommands()) {
        const auto first = std::find_if(stored.begin(), stored.end(),
            [&](const GlobalMidiCommand& command) { return command.action == fallback.action; });
        result.push_back(first != stored.end() ? normalized(*first) : fallback);
    }
    StoreLoad<std::vector<GlobalMidiCommand>> commands{
        std::move(result), std::move(loaded.problem), loaded.unread};
    // The comparison covers order and count: a reordered, repeated or absent entry makes the lists
    // differ and leads to a rewrite, while a file already in normal form is not written again.
    if (commands.value == stored)
        return commands;
    try {
        saveCommands(commands.value);
    } catch (const StoreError&) {
        // The commands still apply for this run; the next load tries again. A file that stayed where it
        // is refuses the save.
    }
    return commands;
}

void GlobalMidiCommandStore::saveCommands(const std::vector<GlobalMidiCommand>& commands) const
{
    std::vector<GlobalMidiCommand> normalisedCommands;
    for (const GlobalMidiCommand& command : commands)
        normalisedCommands.push_back(normalized(command));
    m_file.saveJson(ordered(normalisedCommands));
}

std::vector<GlobalMidiCommand> GlobalMidiCommandStore::defaultCommands()
{
    std::vector<GlobalMidiCommand> commands;
    for (const GlobalCommandActionRow& row : rurire::globalCommandActionRows) {
        commands.push_back({.action = row.value,
            .enabled = true,
            .label = rurire::displayNameOf(row.value),
            .note = row.defaultNote,
            .noteName = rurire::midiNoteName(row.defaultNote),
            .channel = 1,
            .velocity = 127,
            .durationMs = defaultDurationMs});
    }
    return commands;
}

// Rebuilds the label and note name from the action and note, so stored text for them never wins.
// Numbers out of range are pulled to the nearest limit: channel 0 becomes 1, channel 20 becomes 16
// and velocity 200 becomes 127. A duration below 1 ms becomes the default 100 ms instead of 1, and
// long durations have no upper limit here.
GlobalMidiCommand GlobalMidiCommandStore::normalized(GlobalMidiCommand command)
{
    command.label = rurire::displayNameOf(command.action);
    command.noteName = rurire::midiNoteName(command.note);
    command.channel = std::clamp<quint8>(command.channel, 1, 16);
    command.velocity = std::min<quint8>(command.velocity, 127);
    if (command.durationMs < 1)
        command.durationMs = defaultDurationMs;
    return command;
}
