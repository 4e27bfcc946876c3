#include "Model/GlobalMidiCommandStore.h"

#include "Model/DataFolder.h"
#include "Model/TextRules.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr qint64 defaultDurationMs = 100;

// The first command of each action, in action order.
std::vector<GlobalMidiCommand> ordered(const std::vector<GlobalMidiCommand>& commands)
{
    std::vector<GlobalMidiCommand> result;
    for (GlobalCommandAction action : rurire::valuesOf(rurire::globalCommandActionRows)) {
        const auto first = std::find_if(commands.begin(), commands.end(),
            [&](const GlobalMidiCommand& command) { return command.action == action; });
        if (first != commands.end())
            result.push_back(*first);
    }
    return result;
}

// Moves the file to the ".bak" beside it; rename() replaces an older backup in one step.
bool moveToBackup(const QString& path)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(path).toStdString(),
        QFile::encodeName(path + QStringLiteral(".bak")).toStdString(), error);
    return !error;
}

} // namespace

GlobalMidiCommandStore::GlobalMidiCommandStore()
    : GlobalMidiCommandStore(rurire::defaultDataFile(QStringLiteral("global-midi-commands.json")))
{
}

GlobalMidiCommandStore::GlobalMidiCommandStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

std::vector<GlobalMidiCommand> GlobalMidiCommandStore::loadCommands() const
{
    const std::optional<QByteArray> bytes = rurire::readStoreFile(m_filePath);
    std::optional<std::vector<GlobalMidiCommand>> decoded;
    if (bytes)
        decoded = rurire::json::decodeBytes<std::vector<GlobalMidiCommand>>(*bytes);
    const std::vector<GlobalMidiCommand> stored = decoded.value_or(std::vector<GlobalMidiCommand>());

    std::vector<GlobalMidiCommand> result;
    for (const GlobalMidiCommand& fallback : defaultCommands()) {
        const auto first = std::find_if(stored.begin(), stored.end(),
            [&](const GlobalMidiCommand& command) { return command.action == fallback.action; });
        result.push_back(first != stored.end() ? normalized(*first) : fallback);
    }
    if (result == stored)
        return result;

    // One bad entry makes the whole file unreadable; keep the user's old mapping before the defaults
    // replace it.
    const bool unusable = !decoded && rurire::storeFileExists(m_filePath);
    if (unusable && !moveToBackup(m_filePath))
        return result;
    try {
        saveCommands(result);
    } catch (const StoreError&) {
        // The commands still apply for this run; the next load tries again.
    }
    return result;
}

void GlobalMidiCommandStore::saveCommands(const std::vector<GlobalMidiCommand>& commands) const
{
    std::vector<GlobalMidiCommand> normalisedCommands;
    for (const GlobalMidiCommand& command : commands)
        normalisedCommands.push_back(normalized(command));
    rurire::saveStoreJson(m_filePath, ordered(normalisedCommands));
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
