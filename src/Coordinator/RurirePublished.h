#pragma once

// The fields the window shows, with the one policy for telling the views that they changed: written
// through assign, told at most once per pass of the event loop. Main thread, owned by the coordinator.

#include "Coordinator/RurirePublishedFields.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <bitset>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class RurirePublished final : public QObject
{
    Q_OBJECT

public:
    // The published fields by their place in the list.
    enum class Field : int {
#define RURIRE_FIELD_ENUMERATOR(type, name, first) name,
        RURIRE_PUBLISHED_FIELDS(RURIRE_FIELD_ENUMERATOR)
#undef RURIRE_FIELD_ENUMERATOR
            count
    };
    // Each field's type: Slot<Field::name>::Type.
    template <Field F> struct Slot;
    template <Field F> using Type = typename Slot<F>::Type;

    // `isStatusRefreshOnItsWay`: whether a Pro Tools status refresh has started and not yet come back; the
    // views may wait for it (see tellViewsAfterStatusRefresh).
    explicit RurirePublished(std::function<bool()> isStatusRefreshOnItsWay);

    // clang-format off
#define RURIRE_FIELD_GETTER(type, name, first) const type& name() const { return m_##name; }
    // clang-format on
    RURIRE_PUBLISHED_FIELDS(RURIRE_FIELD_GETTER)
#undef RURIRE_FIELD_GETTER

    // Every write to a published field goes through assign. The first write to a field in a pass keeps the
    // value the views saw, so that the notification can leave out a field that is back to it.
    template <Field F> void assign(const Type<F>& value)
    {
        Type<F>& field = member<F>();
        if (!m_pendingFields.test(std::size_t(F))) {
            if (field == value)
                return;
            notePendingChange(F, [seen = field, &field] { return !(field == seen); });
        }
        field = value;
    }
    template <Field F> void assign(Type<F>&& value) // a large value, such as a library, is moved in
    {
        Type<F>& field = member<F>();
        if (!m_pendingFields.test(std::size_t(F))) {
            if (field == value)
                return;
            notePendingChange(F, [seen = std::move(field), &field] { return !(field == seen); });
        }
        field = std::move(value);
    }
    // While the coordinator is built, before any view has read the fields: the views are not told.
    template <Field F> void initialize(Type<F> value)
    {
        member<F>() = std::move(value);
    }

    // While a request is answered, the views' notification waits: it is told a moment after the handler has
    // returned (afterRequestWaitMs), so that neither its post, a system call, nor the redraw delays the
    // reply.
    class RequestAnswer
    {
    public:
        explicit RequestAnswer(RurirePublished& published);
        ~RequestAnswer();
        RequestAnswer(const RequestAnswer&) = delete;
        RequestAnswer& operator=(const RequestAnswer&) = delete;

    private:
        RurirePublished& m_published;
    };

    // A status refresh has come back, its results written: the views are told at once.
    void tellViewsAfterStatusRefresh();

Q_SIGNALS:
    // At most once per pass of the event loop and after that pass's operations, when some field differs from
    // what the previous notification left it (see RurireState::changed).
    void changed();

protected:
    bool event(QEvent* event) override;

private:
    template <Field F> Type<F>& member()
    {
        // clang-format off
#define RURIRE_FIELD_MEMBER_OF(type, name, first) if constexpr (F == Field::name) return m_##name; else
        // clang-format on
        RURIRE_PUBLISHED_FIELDS(RURIRE_FIELD_MEMBER_OF)
#undef RURIRE_FIELD_MEMBER_OF
        static_assert(F != Field::count, "not a published field");
    }
    void notePendingChange(Field field, std::function<bool()> differsFromSeen);
    void notifyViews();
    // The posted notification's and the request's wait's end: tells the views, or waits for a status refresh.
    void tellViewsUnlessWaiting();

#define RURIRE_FIELD_MEMBER(type, name, first) type m_##name{first};
    RURIRE_PUBLISHED_FIELDS(RURIRE_FIELD_MEMBER)
#undef RURIRE_FIELD_MEMBER

    std::function<bool()> m_isStatusRefreshOnItsWay;
    std::bitset<std::size_t(Field::count)> m_pendingFields; // written since the views were last told
    std::vector<std::function<bool()>> m_pendingChanges; // each: whether its field differs from the seen
    QDeadlineTimer m_viewsWaitDeadline; // how long the pending changes may wait for a status refresh
    QTimer m_viewsWaitTimer; // runs while they wait
    bool m_isViewsNotificationPosted = false; // posted, due, or waiting on a timer
    bool m_isAnsweringRequest = false;
    bool m_isViewsNotificationDue = false; // once the request has been answered
    QTimer m_afterRequestTimer; // runs while the views wait after a request
};

// clang-format off
#define RURIRE_FIELD_SLOT(type, name, first) \
    template <> struct RurirePublished::Slot<RurirePublished::Field::name> { using Type = type; };
// clang-format on
RURIRE_PUBLISHED_FIELDS(RURIRE_FIELD_SLOT)
#undef RURIRE_FIELD_SLOT
