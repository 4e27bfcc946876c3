/*
 * Keeps one MIDI note setting per global command, in the published list that lookups read and in
 * the store behind it. A lookup goes by action: the published list first, then the built-in
 * defaults. An edit is normalized, merged into a full ordered list, published and then saved,
 * while a reset is saved first and published only if that worked. Both report through the shared
 * status field, the command record and the log.
 */
#include "Coordinator/RurireGlobalCommands.h"

#include "Model/GlobalMidiCommandStore.h"

#include <algorithm>

namespace {

auto ofAction(GlobalCommandAction action)
{
    return [action](const GlobalMidiCommand& command) { return command.action == action; };
}

} // namespace

using Field = RurirePublished::Field;

RurireGlobalCommands::RurireGlobalCommands(Uses uses, std::unique_ptr<GlobalMidiCommandStore> store)
    : m_uses(uses)
    , m_store(std::move(store))
{
}

// Defined here because the header only forward-declares GlobalMidiCommandStore, and unique_ptr
// needs the complete type to delete it.
RurireGlobalCommands::~RurireGlobalCommands() = default;

StoreLoad<std::vector<GlobalMidiCommand>> RurireGlobalCommands::loadGlobalMidiCommands() const
{
    return m_store->loadCommands();
}

GlobalMidiCommand RurireGlobalCommands::globalMidiCommand(GlobalCommandAction action) const
{
    const std::vector<GlobalMidiCommand>& commands = m_uses.published.globalMidiCommands();
    const auto found = std::find_if(commands.begin(), commands.end(), ofAction(action));
    if (found != commands.end())
        return *found;
    // An action absent from the published list still gets a setting. The search result is
    // dereferenced unchecked, so the defaults must hold an entry for every action.
    const std::vector<GlobalMidiCommand> defaults = GlobalMidiCommandStore::defaultCommands();
    return *std::find_if(defaults.begin(), defaults.end(), ofAction(action));
}

// Walks the action table, so the result has one entry per row, in table order, whatever the order
// of `commands`. Of two entries for one action the first wins; an action without one is filled in
// by globalMidiCommand().
std::vector<GlobalMidiCommand> RurireGlobalCommands::orderedGlobalMidiCommands(
    const std::vector<GlobalMidiCommand>& commands) const
{
    std::vector<GlobalMidiCommand> ordered;
    for (GlobalCommandAction action : rurire::valuesOf(rurire::globalCommandActionRows)) {
        const auto found = std::find_if(commands.begin(), commands.end(), ofAction(action));
        ordered.push_back(found != commands.end() ? *found : globalMidiCommand(action));
    }
    return ordered;
}

bool RurireGlobalCommands::save(const std::vector<GlobalMidiCommand>& commands, const QString& couldNot)
{
    try {
        m_store->saveCommands(commands);
    } catch (const StoreError& error) {
        const QString failed = couldNot + QLatin1Char('.');
        m_uses.published.assign<Field::globalMidiCommandStatus>(failed);
        m_uses.record.recordError(
            failed, &RurireLogger::error, couldNot + QStringLiteral(": ") + error.description());
        return false;
    }
    return true;
}

void RurireGlobalCommands::updateGlobalMidiCommand(const GlobalMidiCommand& edited)
{
    const GlobalMidiCommand command = GlobalMidiCommandStore::normalized(edited);
    std::vector<GlobalMidiCommand> commands = m_uses.published.globalMidiCommands();
    const auto found = std::find_if(commands.begin(), commands.end(), ofAction(command.action));
    if (found != commands.end())
        *found = command;
    else
        commands.push_back(command);
    // Published before it is saved: when the save fails, the edit stays in the published list
    // although the store did not take it.
    m_uses.published.assign<Field::globalMidiCommands>(orderedGlobalMidiCommands(commands));

    if (!save(m_uses.published.globalMidiCommands(),
            QStringLiteral("Could not save global MIDI command settings")))
        return;
    const QString label = globalMidiCommand(command.action).label;
    m_uses.published.assign<Field::globalMidiCommandStatus>(
        QStringLiteral("Saved ") + label + QLatin1Char('.'));
    m_uses.record.commandSucceeded();
    m_uses.logger.info(QStringLiteral("Global MIDI command settings saved for ") + label + QLatin1Char('.'));
}

void RurireGlobalCommands::resetGlobalMidiCommands()
{
    const std::vector<GlobalMidiCommand> defaults = GlobalMidiCommandStore::defaultCommands();
    // Saved before it is published: when the store refuses, the current mapping stays in place.
    if (!save(defaults, QStringLiteral("Could not reset global MIDI commands")))
        return;
    m_uses.published.assign<Field::globalMidiCommands>(defaults);
    m_uses.published.assign<Field::globalMidiCommandStatus>(
        QStringLiteral("Global MIDI commands reset to defaults."));
    m_uses.record.recordSuccess(QStringLiteral("Reset Global MIDI Defaults"), &RurireLogger::warning,
        QStringLiteral("Global MIDI command settings reset to defaults."));
}
