/*
 * Picks the one error text to show from a single current event and the conditions still holding,
 * and hands it to the callback given at construction. Raising and clearing change that state and
 * then publish, except where an early return leaves what is shown as it was. An event hides the
 * conditions without ending them.
 */
#include "Coordinator/RurireLastError.h"

RurireLastError::RurireLastError(std::function<void(const std::optional<QString>&)> publish)
    : m_publish(std::move(publish))
{
}

void RurireLastError::raiseEvent(const QString& text, Source source)
{
    if (source == Source::background) {
        const bool repeat = m_raisedByBackground == text;
        m_raisedByBackground = text;
        // Already shown as it stands: it stays whoever raised it, so a later background success cannot
        // clear a command's failure that background work happened to repeat.
        if (m_event && m_event->text == text)
            return;
        // Background raises A, a command then raises B: the next A is dropped and B stays. Once
        // nothing is shown, A is raised again.
        if (repeat && shown())
            return;
    }
    m_event = Event{text, source};
    publish();
}

void RurireLastError::clearEventsOnSuccess(Source source)
{
    // Forgotten even when a command's event stays, so the next background failure counts as new.
    if (source == Source::background)
        m_raisedByBackground.reset();
    if (!m_event || (source == Source::background && m_event->source != Source::background))
        return;
    m_event.reset();
    publish();
}

void RurireLastError::raiseCondition(Condition condition, const QString& text)
{
    std::optional<Holding>& holding = m_conditions[std::size_t(condition)];
    // Two conditions raised in turn hold 1 and 2; raising the first again changes its text, but
    // the second still ranks as newest.
    if (holding)
        holding->text = text;
    else
        holding = Holding{text, ++m_conditionsRaised};
    publish();
}

void RurireLastError::endCondition(Condition condition)
{
    std::optional<Holding>& holding = m_conditions[std::size_t(condition)];
    if (!holding)
        return;
    holding.reset();
    publish();
}

std::optional<QString> RurireLastError::shown() const
{
    if (m_event)
        return m_event->text;
    const std::optional<Holding>* newest = nullptr;
    for (const std::optional<Holding>& holding : m_conditions) {
        if (holding && (!newest || holding->raisedAs > (*newest)->raisedAs))
            newest = &holding;
    }
    return newest ? std::optional((*newest)->text) : std::nullopt;
}

void RurireLastError::publish()
{
    m_publish(shown());
}
