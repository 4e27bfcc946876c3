/*
 * Counts refusals per host and in one total; allows looks only at the host's own count, while
 * countRefusal advances both.
 */
#include "Model/PairingAttemptBudget.h"

bool PairingAttemptBudget::allows(const QString& host) const
{
    const auto found = m_refusalsByHost.find(host);
    return found == m_refusalsByHost.end() || found->second < refusalsPerHost;
}

bool PairingAttemptBudget::countRefusal(const QString& host)
{
    // A new host starts from zero.
    ++m_refusalsByHost[host];
    return ++m_refusals >= refusalsInAll;
}

void PairingAttemptBudget::reset()
{
    m_refusalsByHost.clear();
    m_refusals = 0;
}
