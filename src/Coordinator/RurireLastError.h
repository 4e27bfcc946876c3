#pragma once

// What lastError shows, worked out from what raised each error and what has ended since. Every writer of
// lastError goes through it. Main thread, owned by the coordinator's command record.

#include <QString>

#include <array>
#include <functional>
#include <optional>

// Two kinds of error feed lastError. A condition holds until what it reports is over. An event stands until
// a command of the user's goes through or a newer event comes; background work clears only the event it
// raised itself, and its repeat of an error it has already raised never covers another error. Shown: the
// newest event, else the newest condition still holding, so that when a condition ends, what it covered
// shows again.
class RurireLastError
{
public:
    // Who raises or clears an event. `command`: a command of the user's from the window or the phone, and
    // whatever else only such a command may clear (a refused sync, a store unreadable at start).
    // `background`: the work the bridge does on its own, the status refreshes of the timer, of health and of
    // connect.
    enum class Source { command, background };
    enum class Condition { midiSourceDown, proToolsNotAnswering, serverNotListening, count };

    // `publish` gets what to show after every change of it; none when nothing stands.
    explicit RurireLastError(std::function<void(const std::optional<QString>& shown)> publish);

    void raiseEvent(const QString& text, Source source);
    // A command (or background work) has gone through: the events it may clear go.
    void clearEventsOnSuccess(Source source);
    // A condition raised again keeps its place among the conditions and takes the new text.
    void raiseCondition(Condition condition, const QString& text);
    void endCondition(Condition condition);

    std::optional<QString> shown() const;

private:
    struct Event
    {
        QString text;
        Source source;
    };
    struct Holding
    {
        QString text;
        quint64 raisedAs = 0; // larger: raised later
    };

    void publish();

    std::function<void(const std::optional<QString>&)> m_publish;
    std::optional<Event> m_event;
    // The error that background work last raised, until background work next goes through.
    std::optional<QString> m_raisedByBackground;
    std::array<std::optional<Holding>, std::size_t(Condition::count)> m_conditions;
    quint64 m_conditionsRaised = 0;
};
