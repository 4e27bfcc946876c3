#pragma once

// A function posted to run later on a QObject's thread, from that thread's event loop.

#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define RURIRE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RURIRE_THREAD_SANITIZER 1
#endif
#endif

#ifdef RURIRE_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace rurire {

#ifdef RURIRE_THREAD_SANITIZER
// Qt hands a queued call over under futex-based locks that the thread sanitizer cannot see, so the call
// tells it of each hand-over, with the copy's own address as the token: the posting thread's last move
// into Qt's slot object releases; the receiving thread acquires before running it and releases after; the
// thread that drops Qt's last reference, the posting one as often as not, acquires before destroying it.
template <typename Function> class SanitizedCall
{
public:
    explicit SanitizedCall(Function function)
        : m_function(std::move(function))
    {
    }
    SanitizedCall(SanitizedCall&& other)
        : m_function(std::move(other.m_function))
    {
        __tsan_release(this);
    }
    ~SanitizedCall() { __tsan_acquire(this); }

    void operator()()
    {
        __tsan_acquire(this);
        m_function();
        __tsan_release(this);
    }

private:
    Function m_function;
};
#endif

// Queues `function` to run on `context`'s thread from its event loop; it never runs if `context` is
// destroyed first. Qt may destroy it on either thread, so what it captures must be safe to destroy on
// the posting one.
template <typename Function> void postTo(QObject* context, Function function)
{
#ifdef RURIRE_THREAD_SANITIZER
    QMetaObject::invokeMethod(context, SanitizedCall<Function>(std::move(function)), Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
#endif
}

} // namespace rurire
