#pragma once

// How many refused pairing attempts one pairing session allows, per host and in all. Held by the coordinator
// beside its session, on the main thread.

#include <QString>

#include <map>

class PairingAttemptBudget
{
public:
    // Six digits leave a guess one chance in a million: a session admits at most 50 wrong guesses, and no one
    // host can spend them all, so a stranger cannot close every session the owner opens.
    static constexpr int refusalsPerHost = 10;
    static constexpr int refusalsInAll = 50;

    // False once `host` has been refused refusalsPerHost times: its attempts are then refused unweighed.
    bool allows(const QString& host) const;
    // Counts a refused attempt of `host`; true when that makes refusalsInAll.
    bool countRefusal(const QString& host);
    // For a new session, or none.
    void reset();

private:
    std::map<QString, int> m_refusalsByHost; // never more hosts than refusalsInAll
    int m_refusals = 0;
};
