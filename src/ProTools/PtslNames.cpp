/*
 * Gives scripting numbers their names and reads transport states that arrive as text. The naming
 * functions share one lookup by number over constant tables. Spellings have a table of their own,
 * searched after the text is trimmed, unquoted and lower-cased. A spelled state goes through both,
 * from text to number and from number to table name, and falls back on the service's text when the
 * first step finds nothing.
 */
#include "ProTools/PtslNames.h"

#include <QRegularExpression>

namespace {

struct NameRow
{
    qint32 number;
    const char* name;
};

// Scans in order, so the first row with the number wins. N is deduced from the array, so a new row
// needs no count changed. Task status 9 has no row and gives "UNKNOWN(9)".
template <std::size_t N> QString nameIn(const NameRow (&table)[N], qint32 number)
{
    for (const NameRow& row : table) {
        if (row.number == number)
            return QLatin1String(row.name);
    }
    return QStringLiteral("UNKNOWN(%1)").arg(number);
}

const NameRow commandNames[] = {
    {PTSLCommandID::getSessionName, "CId_GetSessionName"},
    {PTSLCommandID::getSessionPath, "CId_GetSessionPath"},
    {PTSLCommandID::getTransportState, "CId_GetTransportState"},
    {PTSLCommandID::togglePlayState, "CId_TogglePlayState"},
    {PTSLCommandID::getMemoryLocations, "CId_GetMemoryLocations"},
    {PTSLCommandID::registerConnection, "CId_RegisterConnection"},
    {PTSLCommandID::selectMemoryLocation, "CId_SelectMemoryLocation"},
};

const NameRow taskStatusNames[] = {
    {0, "TStatus_Queued"},
    {1, "TStatus_Pending"},
    {2, "TStatus_InProgress"},
    {3, "TStatus_Completed"},
    {4, "TStatus_Failed"},
    {5, "TStatus_WaitingForUserInput"},
    {6, "TStatus_CompletedWithBadResponse"},
    {7, "TStatus_FailedWithBadErrorResponse"},
};

const NameRow transportStateNames[] = {
    {PTSLTransportState::unknown, "TState_Unknown"},
    {PTSLTransportState::playing, "TState_TransportPlaying"},
    {PTSLTransportState::stopped, "TState_TransportStopped"},
};

// Lower-case spellings of a state in the service's JSON.
const NameRow transportSpellings[] = {
    {PTSLTransportState::playing, "ts_transportplaying"},
    {PTSLTransportState::playing, "tstate_transportplaying"},
    {PTSLTransportState::playing, "transportplaying"},
    {PTSLTransportState::playing, "playing"},
    {PTSLTransportState::stopped, "ts_transportstopped"},
    {PTSLTransportState::stopped, "tstate_transportstopped"},
    {PTSLTransportState::stopped, "transportstopped"},
    {PTSLTransportState::stopped, "stopped"},
};

// A state's text trimmed of white space, then of double quotes; white space inside the quotes stays.
QString unquoted(const QString& spelled)
{
    const QString text = spelled.trimmed();
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char('"'))
        ++begin;
    // For text made only of quotes, begin has already reached end; the bound stops this loop at
    // once and the result is empty.
    while (end > begin && text[end - 1] == QLatin1Char('"'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString PTSLCommandID::name(qint32 command)
{
    return nameIn(commandNames, command);
}

QString PTSLTaskStatus::name(qint32 status)
{
    return nameIn(taskStatusNames, status);
}

QString PTSLTransportState::name(qint32 state)
{
    return nameIn(transportStateNames, state);
}

qint32 PTSLTransportState::valueForName(const QString& name)
{
    // The comparison below is exact, so each row of transportSpellings must be lower case to be
    // found.
    const QString text = unquoted(name).toLower();
    for (const NameRow& row : transportSpellings) {
        if (text == QLatin1String(row.name))
            return row.number;
    }
    return unknown;
}

QString PTSLTransportState::nameForSpelling(const QString& spelled)
{
    const qint32 value = valueForName(spelled);
    if (value != unknown)
        return name(value);
    // Only a name in the service's own form is kept; any other text is the unknown state, so that what the
    // log and the messages show stays a state name.
    static const QRegularExpression stateName(QStringLiteral("^(TState|TS)_[A-Za-z0-9_]+$"));
    // Taken from the original text, because the lookup lower-cased its own copy:
    // "TState_TransportRecording" gives 0 above but keeps its capitals here, while "rewinding"
    // fails the pattern and becomes "TState_Unknown".
    const QString own = unquoted(spelled);
    return stateName.match(own).hasMatch() ? own : name(unknown);
}
